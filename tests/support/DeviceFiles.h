#pragma once
// The device content folder as the tests look at it: paths as the app
// builds them, files put there before a test and read back after it.

#include "catalogue/DataDownloader.h"
#include "engine/io/Files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The full path of `name` in the device content folder, as the app builds it.
inline std::string DevicePath(const std::string& name) {
    return engine::Files::PathJoin(DataDownloader::GetPathBasedOnOS(), name);
}
// Where a video download keeps its part until it is whole.
inline std::string TempPath(const std::string& name) {
    return DevicePath("." + name + ".part");
}

inline void PutOnDevice(const std::string& name, const std::string& bytes) {
    engine::Files::WriteAllText(DevicePath(name), bytes);
}
inline void PutOnDevice(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    PutOnDevice(name, std::string(bytes.begin(), bytes.end()));
}

inline std::optional<std::string> ReadDevice(const std::string& name) {
    return engine::Files::ReadAllText(DevicePath(name));
}

// Names of the files in the device content folder, sorted, dot files included.
inline std::vector<std::string> DeviceFileNames() {
    std::vector<std::string> names;
    for (const auto& path : engine::Files::ListFiles(DataDownloader::GetPathBasedOnOS()))
        names.push_back(std::filesystem::path(engine::Files::ToLocalPath(path)).filename().string());
    return names;
}
