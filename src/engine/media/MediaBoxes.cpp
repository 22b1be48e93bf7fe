// MediaProbe's check of an MP4's top-level boxes: it reads no media, so the
// desktop and the page share it.

#include "engine/media/MediaProbe.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace engine {

bool MediaProbe::BoxesReachTheEnd(const std::string& path, std::string* why) {
    auto fail = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!in || ec)
        return fail("it cannot be read");
    auto be = [](const unsigned char* p, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    };
    std::uint64_t at = 0;
    bool first = true;
    while (at < size) {
        unsigned char head[16];
        in.seekg(static_cast<std::streamoff>(at));
        const std::uint64_t avail = std::min<std::uint64_t>(16, size - at);
        if (!in.read(reinterpret_cast<char*>(head), static_cast<std::streamsize>(avail)) && !in.eof())
            return fail("it cannot be read");
        if (avail < 8)
            return fail("it ends inside a box header at byte " + std::to_string(at));
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (first && type != "ftyp")
            return true; // not an ISO base media file: nothing to tell
        first = false;
        std::uint64_t length = be(head, 4);
        if (length == 1) {
            if (avail < 16)
                return fail("it ends inside a box header at byte " + std::to_string(at));
            length = be(head + 8, 8);
        } else if (length == 0) {
            length = size - at; // the box runs to the end of the file
        }
        if (length < 8)
            return fail("its box at byte " + std::to_string(at) + " is malformed");
        if (length > size - at)
            return fail("its \"" + type + "\" box needs " + std::to_string(length) + " bytes from byte " +
                        std::to_string(at) + ", and the file ends " + std::to_string(size - at) +
                        " bytes after it: it was cut short");
        at += length;
    }
    return true;
}

} // namespace engine
