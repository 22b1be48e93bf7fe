#pragma once

// ServedPath: turns the part of a request path after the served prefix (already
// percent-decoded) into a file inside the served folder, or refuses it.
//
// Refused (Forbidden): an absolute name, any "." or ".." segment, a NUL byte, and any name
// that leads out of the folder once symbolic links are followed. Not found: an empty name
// (no folder is ever listed), a missing file, and anything that is not a regular file.

#include <filesystem>
#include <string_view>

namespace contentserver {

enum class ePathResult {
    Found,
    Forbidden,
    NotFound,
};

struct ServedPath {
    ePathResult result = ePathResult::NotFound;
    // The file with every symbolic link resolved; set when result is Found.
    std::filesystem::path file;
};

// `canonicalRoot` must already be canonical (std::filesystem::canonical).
ServedPath ResolveServedPath(const std::filesystem::path& canonicalRoot, std::string_view name);

} // namespace contentserver
