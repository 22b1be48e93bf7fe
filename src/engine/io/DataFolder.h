#pragma once
// DataFolder: the per-install data folder (XDG data home on the desktop,
// created by the launcher; a temporary folder in tests).

#include <filesystem>

namespace engine {

class DataFolder {
  public:
    static const std::filesystem::path& Path();
    static void SetPath(std::filesystem::path path);
    // $XDG_DATA_HOME/bookcompanion, or ~/.local/share/bookcompanion.
    static std::filesystem::path DefaultDesktopPath();
};

} // namespace engine
