/*
 * Takes a non-blocking exclusive flock on a file in the folder and keeps its descriptor open,
 * since closing it gives the lock up.
 */
#include "launcher/DataFolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace launcher {

DataFolderLock::~DataFolderLock() {
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

DataFolderLock::eResult DataFolderLock::Take(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / kFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return eResult::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close() may overwrite errno, which tells Taken from Failed.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return eResult::Taken;
        m_error = "cannot lock " + path.string() + ": " + std::strerror(error);
        return eResult::Failed;
    }
    // Reached only once the new lock is won, so an unsuccessful Take keeps an earlier one.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return eResult::Held;
}

} // namespace launcher
