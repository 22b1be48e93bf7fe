/*
 * Turns malloc'd C strings from the bc_location functions into std::string values, splitting the
 * language list by line.
 */
#include "engine/sys/web/WebLocation.h"

#include <cstdlib>
#include <memory>

extern "C" {
char* bc_location_href();
char* bc_location_languages(); // one tag a line
}

namespace engine {

namespace {

std::string Take(char* text) {
    // Owned before the copy, so the buffer is freed even if that throws; null yields an empty
    // string.
    const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return text ? std::string(text) : std::string();
}

} // namespace

std::string WebLocation::Href() {
    return Take(bc_location_href());
}

std::vector<std::string> WebLocation::Languages() {
    std::vector<std::string> out;
    const std::string lines = Take(bc_location_languages());
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        // Skips blank lines: "ru\n\nen" gives just "ru" and "en".
        if (end > start)
            out.push_back(lines.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace engine
