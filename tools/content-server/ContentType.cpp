#include "ContentType.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace contentserver {

std::string_view ContentTypeFor(std::string_view fileName) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> types{{
        {"json", "application/json"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
        {"mkv", "video/x-matroska"},
        {"txt", "text/plain; charset=utf-8"},
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"wasm", "application/wasm"},
        {"svg", "image/svg+xml"},
        {"webmanifest", "application/manifest+json"},
    }};
    constexpr std::string_view fallback = "application/octet-stream";

    const auto slash = fileName.rfind('/');
    const std::string_view baseName = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = baseName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return fallback;
    }
    std::string extension(baseName.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    for (const auto& [ext, type] : types) {
        if (ext == extension) {
            return type;
        }
    }
    return fallback;
}

} // namespace contentserver
