#pragma once
// DataFolderLock: one running copy of the app per data folder. The lock is
// an advisory lock (flock) on a file in the folder, held while the object
// lives; the system drops it when the process ends however it ends, so a
// killed run never leaves the folder locked.

#include <filesystem>
#include <string>

namespace launcher {

class DataFolderLock {
  public:
    static constexpr const char* kFileName = ".bookcompanion.lock";

    enum class eResult {
        Held,  // this object holds the folder
        Taken, // another running copy holds it
        Failed // the lock could not be tried (Error() says why)
    };

    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    eResult Take(const std::filesystem::path& folder);
    const std::string& Error() const { return m_error; }

  private:
    int m_fd = -1;
    std::string m_error;
};

} // namespace launcher
