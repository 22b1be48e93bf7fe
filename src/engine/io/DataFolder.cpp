/*
 * Keeps one process-wide data folder path in a function-local static, empty until SetPath is
 * called; a reference from Path() shows later changes.
 */
#include "engine/io/DataFolder.h"

#include <cstdlib>

namespace engine {

namespace {
std::filesystem::path& PathRef() {
    static std::filesystem::path p;
    return p;
}
} // namespace

const std::filesystem::path& DataFolder::Path() {
    return PathRef();
}

void DataFolder::SetPath(std::filesystem::path path) {
    PathRef() = std::move(path);
}

std::filesystem::path DataFolder::DefaultDesktopPath() {
    // A variable set to an empty string counts as unset, so the next choice is tried.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::filesystem::path(x) / "bookcompanion";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::filesystem::path(h) / ".local" / "share" / "bookcompanion";
    return std::filesystem::temp_directory_path() / "bookcompanion";
}

} // namespace engine
