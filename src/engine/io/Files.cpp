/*
 * Carries out file operations with POSIX calls, using std::filesystem to list folders and split
 * paths. Paths pass through ToLocalPath before the system sees them, while PathJoin and
 * IsListedFile compare and build them exactly as given. Both readers share ReadWhole; the writers
 * and CopyOver hand a fill function to ReplaceAtomically, which owns the temporary file and the
 * final rename. No state is kept between calls, and error texts are taken from errno before any
 * cleanup call can change it.
 */
#include "engine/io/Files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace engine {

namespace {

namespace fs = std::filesystem;

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// Closes a descriptor on every path out of a function.
class Fd {
  public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would hold the same descriptor number and close it a second time.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Closes now and reports close's own failure (a write error can show up
    // only here on some file systems).
    int Close() {
        const int fd = m_fd;
        // Cleared before the close, so the destructor does nothing afterwards. A second close
        // could hit an unrelated file that another thread has just opened under the same number.
        m_fd = -1;
        return fd >= 0 ? ::close(fd) : 0;
    }

  private:
    int m_fd;
};

// Shared by the text and byte readers. A read error part way drops what was collected, so a caller
// gets the content up to end of file or nothing.
template <class Container> std::optional<Container> ReadWhole(std::string_view path) {
    const std::string local = Files::ToLocalPath(path);
    Fd fd(::open(local.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen())
        return std::nullopt;
    struct stat st {};
    // Opening a folder read-only succeeds on Linux, so folders are turned away here and not by
    // open.
    if (::fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode))
        return std::nullopt;
    Container out;
    // The size is only a hint for reserving memory. The loop reads until end of file, so a file
    // that grows meanwhile, or one that reports size 0 but has content, is still read to its end.
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

// Flushes a folder's entry list, so that a rename inside it survives a crash.
void SyncFolder(const std::string& folder) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Failure is not reported: by now the rename has taken effect and the target already holds the
    // new content.
    if (dir.IsOpen())
        ::fsync(dir.Get());
}

// Writes a replacement for `target` through a temporary file beside it.
// `fill` writes the content into the descriptor and returns an error text,
// empty on success.
template <class Fill> FileResult ReplaceAtomically(const std::string& target, Fill&& fill) {
    const fs::path targetPath(target);
    const std::string name = targetPath.filename().string();
    // A path such as "/x/" has an empty file name and is refused before anything is created.
    if (name.empty() || name == "." || name == "..")
        return FileResult::Failure("Could not write " + target + ": not a file path");
    const fs::path folderPath = targetPath.parent_path();
    // A bare name such as "a.json" has no parent part; "." gives the temporary file and SyncFolder
    // a folder to work in.
    const std::string folder = folderPath.empty() ? std::string(".") : folderPath.string();

    // The temporary file sits beside the target because rename cannot cross file systems. For
    // "/x/a.json" the pattern is "/x/.a.json.tmp-XXXXXX"; mkostemp overwrites the X characters in
    // place, so afterwards temp holds the real name.
    std::string temp = (fs::path(folder) / ("." + name + ".tmp-XXXXXX")).string();
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.IsOpen())
        return FileResult::Failure("Could not write " + target + ": " + ErrnoText(errno));

    // Callers build the text from errno before this runs, so the close and unlink here cannot
    // change the reported reason.
    auto fail = [&](std::string text) {
        fd.Close();
        ::unlink(temp.c_str());
        return FileResult::Failure("Could not write " + target + ": " + text);
    };

    // mkstemp makes the file private; give it the mode the target has, or
    // the usual mode of a new file.
    struct stat st {};
    // The mask keeps the permission bits and drops the file type bits of st_mode. fchmod ignores
    // the umask, so a new file is given exactly 0644.
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd.Get(), mode);

    if (std::string err = fill(fd.Get()); !err.empty())
        return fail(err);
    // The content must reach the disk before the rename; otherwise a crash could leave the
    // target's name on an empty or partial file.
    if (::fsync(fd.Get()) != 0)
        return fail(ErrnoText(errno));
    if (fd.Close() != 0) {
        // Saved first, because unlink may overwrite errno. The descriptor is already given up
        // here, so only the name needs removing.
        const int err = errno;
        ::unlink(temp.c_str());
        return FileResult::Failure("Could not write " + target + ": " + ErrnoText(err));
    }
    // The step that makes the change visible: before it readers of the target get the old file,
    // after it the new one.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return FileResult::Failure("Could not write " + target + ": " + ErrnoText(err));
    }
    SyncFolder(folder);
    return FileResult::Success();
}

} // namespace

std::string Files::ToLocalPath(std::string_view path) {
    constexpr std::string_view scheme = "file://";
    if (path.size() < scheme.size() || path.substr(0, scheme.size()) != scheme)
        return std::string(path);
    std::string_view rest = path.substr(scheme.size());
    constexpr std::string_view localhost = "localhost/";
    // Removes one character less than the match, 9 of 10, to keep the slash: "localhost/abs"
    // becomes "/abs".
    if (rest.substr(0, localhost.size()) == localhost)
        rest.remove_prefix(localhost.size() - 1);
    return std::string(rest);
}

std::vector<std::string> Files::ListFiles(std::string_view folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(ToLocalPath(folder), ec);
    if (ec)
        return {};
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        // A separate error code, so an entry whose type cannot be read is skipped without ending
        // the listing.
        std::error_code typeEc;
        if (it->is_regular_file(typeEc))
            names.push_back(it->path().filename().string());
    }
    // Sorts by byte value, so "B.json" comes before "a.json". The iterator itself promises no
    // order.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const auto& n : names)
        paths.push_back(PathJoin(folder, n));
    return paths;
}

std::optional<std::string> Files::ReadAllText(std::string_view path) {
    return ReadWhole<std::string>(path);
}

std::optional<std::vector<std::uint8_t>> Files::ReadAllBytes(std::string_view path) {
    return ReadWhole<std::vector<std::uint8_t>>(path);
}

FileResult Files::WriteAllBytes(std::string_view path, std::span<const std::uint8_t> bytes) {
    // An empty string tells ReplaceAtomically that the fill succeeded; errno is read straight
    // after the failed write.
    return ReplaceAtomically(ToLocalPath(path), [&](int fd) -> std::string {
        return Files::WriteFully(fd, bytes.data(), bytes.size()) ? std::string() : ErrnoText(errno);
    });
}

FileResult Files::WriteAllText(std::string_view path, std::string_view text) {
    return WriteAllBytes(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

FileResult Files::CopyOver(std::string_view from, std::string_view to) {
    const std::string source = ToLocalPath(from);
    // The source is opened before any temporary file exists, so a missing source leaves no trace.
    // Copying a file onto itself also works, since this descriptor keeps reading the old content.
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.IsOpen())
        return FileResult::Failure("Could not read " + source + ": " + ErrnoText(errno));
    struct stat st {};
    if (::fstat(in.Get(), &st) != 0 || S_ISDIR(st.st_mode))
        return FileResult::Failure("Could not read " + source + ": " + ErrnoText(EISDIR));
    return ReplaceAtomically(ToLocalPath(to), [&](int out) -> std::string {
        std::uint8_t buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // ReplaceAtomically puts its own prefix before this, so the final message names
                // both the target and the source.
                return "could not read " + source + ": " + ErrnoText(errno);
            }
            if (n == 0)
                return {};
            if (!Files::WriteFully(out, buffer, static_cast<std::size_t>(n)))
                return ErrnoText(errno);
        }
    });
}

std::string Files::PathJoin(std::string_view a, std::string_view b) {
    std::string out(a);
    // An empty `a` also gets the slash, so PathJoin("", "x") is "/x". A leading slash in `b` is
    // kept: "/a" and "/b" give "/a//b".
    if (out.empty() || out.back() != '/')
        out += '/';
    out += b;
    return out;
}

bool Files::Exists(std::string_view path) {
    struct stat st {};
    return ::stat(ToLocalPath(path).c_str(), &st) == 0;
}

bool Files::IsFile(std::string_view path) {
    struct stat st {};
    return ::stat(ToLocalPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Files::IsFolder(std::string_view path) {
    struct stat st {};
    return ::stat(ToLocalPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Files::IsListedFile(std::string_view folder, std::string_view path) {
    // Joining with an empty name gives the folder with its closing slash, so "/x" matches "/x/a"
    // but not "/xy/a".
    const std::string prefix = PathJoin(folder, "");
    if (path.size() <= prefix.size() || path.substr(0, prefix.size()) != prefix)
        return false;
    const std::string_view name = path.substr(prefix.size());
    // The explicit length 2 makes the NUL part of the set. A name with a NUL would be cut short by
    // c_str(), and stat would then look at a different file.
    if (name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return false;
    return IsFile(path);
}

std::optional<FileStamp> Files::Stamp(std::string_view path) {
    struct stat st {};
    if (::stat(ToLocalPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Time is one count of nanoseconds: 2 s and 5 ns give 2000000005. The inode tells a
    // replacement from the file it replaced even when size and time are equal.
    return FileStamp{static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<std::uint64_t> Files::FileSize(std::string_view path) {
    if (auto stamp = Stamp(path))
        return stamp->size;
    return std::nullopt;
}

std::optional<std::uint64_t> Files::FreeSpace(std::string_view folder) {
    struct statvfs info {};
    if (::statvfs(ToLocalPath(folder).c_str(), &info) != 0)
        return std::nullopt;
    // Both factors are widened before multiplying, so large disks do not overflow narrower field
    // types: 1000 blocks of 4096 give 4096000 bytes.
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

FileResult Files::Remove(std::string_view path) {
    const std::string local = ToLocalPath(path);
    // Only ENOENT counts as already done; other refusals, such as a path that is a folder, are
    // reported.
    if (::unlink(local.c_str()) != 0 && errno != ENOENT)
        return FileResult::Failure("Could not remove " + local + ": " + ErrnoText(errno));
    return FileResult::Success();
}

FileResult Files::Rename(std::string_view from, std::string_view to) {
    const std::string a = ToLocalPath(from);
    const std::string b = ToLocalPath(to);
    // A move to another file system fails and is reported; there is no fallback to copying.
    if (::rename(a.c_str(), b.c_str()) != 0)
        return FileResult::Failure("Could not rename " + a + " to " + b + ": " + ErrnoText(errno));
    return FileResult::Success();
}

bool Files::IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // The length 3 is given so that the NUL is searched for too, rather than ending the set.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return false;
    // A drive-letter prefix ("C:x") is rooted on the platforms that have one.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    return true;
}

bool Files::WriteFully(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // write may accept only part: of 100 bytes it may take 60, and the next round sends the
        // last 40. A size of 0 succeeds without a call.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace engine
