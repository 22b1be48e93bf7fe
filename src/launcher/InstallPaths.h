#pragma once
// InstallPaths: where the program finds what it ships with. An installed
// program ("PREFIX/bin/bookcompanion") takes its assets and sample content
// from PREFIX/share/bookcompanion; one run from the build folder takes them
// from the source and build trees it was built from.

#include <filesystem>

namespace launcher {

// The folder of the running program ("/usr/bin").
std::filesystem::path ProgramFolder();

// The shipped data folder of an installed program, or empty when the
// program does not run from an install.
std::filesystem::path InstalledDataFolder(const std::filesystem::path& programFolder = ProgramFolder());

// The assets folder (UI texts, preloaded books).
std::filesystem::path AssetsFolder();
// The sample content: "files" (the served folder) and "pages" (printable QR pages).
std::filesystem::path SampleContentFolder();

} // namespace launcher
