#include "launcher/ContentOrigin.h"

#include <cctype>

namespace launcher {

std::string ContentOrigin(std::string_view url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos)
        return {};
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https")
        return {};
    const std::size_t hostStart = colon + 3;
    const std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::string_view authority = url.substr(
        hostStart, hostEnd == std::string_view::npos ? std::string_view::npos : hostEnd - hostStart);
    // Credentials never go to the probe.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.empty() || authority.front() == ':')
        return {};
    return scheme + "://" + std::string(authority) + "/";
}

} // namespace launcher
