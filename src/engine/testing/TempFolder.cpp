/*
 * Makes a uniquely named folder under the system's temporary directory and deletes it with its
 * contents when its owner ends. An empty m_path means that there is nothing to remove.
 */
#include "engine/testing/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include <stdlib.h>

namespace engine {

TempFolder::TempFolder(std::string_view prefix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so pattern holds the real
    // path afterwards.
    if (!::mkdtemp(pattern.data())) {
        // Nothing a test does can go on without a folder of its own.
        std::fprintf(stderr, "TempFolder: cannot make %s: %s\n", pattern.c_str(), std::strerror(errno));
        std::abort();
    }
    m_path = pattern;
}

TempFolder::~TempFolder() {
    Remove();
}

TempFolder::TempFolder(TempFolder&& other) noexcept : m_path(std::move(other.m_path)) {
    // A moved-from path has no guaranteed value; clearing it keeps the other destructor from
    // deleting the folder.
    other.m_path.clear();
}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
    if (this != &other) {
        Remove();
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

void TempFolder::Remove() {
    if (m_path.empty())
        return;
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, as the destructor and the
    // noexcept move need.
    std::filesystem::remove_all(m_path, ec);
    m_path.clear();
}

std::filesystem::path TempFolder::Write(const std::filesystem::path& relative, std::string_view bytes) const {
    const std::filesystem::path file = m_path / relative;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // The temporary stream closes at the end of this statement, before the path is returned to a
    // reader.
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

std::filesystem::path TempFolder::Write(const std::filesystem::path& relative,
                                        const std::vector<std::uint8_t>& bytes) const {
    return Write(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace engine
