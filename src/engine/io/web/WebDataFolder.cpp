// DataFolder in the browser: the folder is WebDataFolder::kPath unless the
// launcher says otherwise, and WebDataFolder.js keeps it in IndexedDB.

#include "engine/io/web/WebDataFolder.h"
#include "engine/io/DataFolder.h"

extern "C" {
// WebDataFolder.js
int bc_data_folder_persistent();
void bc_data_folder_flush();
}

namespace engine {

namespace {
std::filesystem::path& PathRef() {
    static std::filesystem::path p = WebDataFolder::kPath;
    return p;
}
} // namespace

const std::filesystem::path& DataFolder::Path() {
    // Asking the page links WebDataFolder.js into every program that uses
    // the data folder: its loading before main() and its storing come with it.
    static const bool linked = bc_data_folder_persistent() >= 0;
    (void)linked;
    return PathRef();
}

void DataFolder::SetPath(std::filesystem::path path) {
    PathRef() = std::move(path);
}

// The page has one stored folder, wherever the program runs.
std::filesystem::path DataFolder::DefaultDesktopPath() {
    return WebDataFolder::kPath;
}

bool WebDataFolder::IsPersistent() {
    return bc_data_folder_persistent() != 0;
}

void WebDataFolder::Flush() {
    bc_data_folder_flush();
}

} // namespace engine
