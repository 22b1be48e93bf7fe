/*
 * Compares sizes first, so files of different length are settled without opening either, then
 * reads both in step, 64 KiB at a time. A failure on the way counts as different.
 */
#include "SameBytes.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace publish {

bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ea, eb;
    if (!std::filesystem::is_regular_file(a, ea) || !std::filesystem::is_regular_file(b, eb))
        return false;
    const auto sizeA = std::filesystem::file_size(a, ea);
    const auto sizeB = std::filesystem::file_size(b, eb);
    if (ea || eb || sizeA != sizeB)
        return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    std::vector<char> ba(64 * 1024), bb(64 * 1024);
    // A file of exactly 65536 bytes takes a second round, which reads 0 bytes on both sides and
    // sets eof.
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin()))
            return false;
    }
    return fa.eof() && fb.eof();
}

} // namespace publish
