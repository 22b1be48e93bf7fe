#include "launcher/InstallPaths.h"

#include <system_error>

namespace launcher {

namespace fs = std::filesystem;

fs::path ProgramFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

fs::path InstalledDataFolder(const fs::path& programFolder) {
    if (programFolder.empty())
        return {};
    std::error_code ec;
    const fs::path data = (programFolder / BC_INSTALLED_DATA_FROM_BIN).lexically_normal();
    return fs::is_directory(data / "assets", ec) ? data : fs::path();
}

fs::path AssetsFolder() {
    if (const fs::path installed = InstalledDataFolder(); !installed.empty())
        return installed / "assets";
    return BC_ASSETS_DIR;
}

fs::path SampleContentFolder() {
    if (const fs::path installed = InstalledDataFolder(); !installed.empty())
        return installed / "sample";
    return BC_GENERATED_CONTENT_DIR; // the build writes it (the sample-content target)
}

} // namespace launcher
