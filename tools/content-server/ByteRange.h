#pragma once

// ByteRange: what a "Range" request header asks of a body of a known size.
//
// One range of bytes is served as a partial answer; a header that cannot be read, names
// another unit or asks for several ranges is ignored and the whole body is served, as a
// server may do; a range that starts at or beyond the end of the body is unsatisfiable.
// An end beyond the last byte is cut to the last byte.

#include <cstdint>
#include <string_view>

namespace contentserver {

enum class eRangeKind {
    Whole,
    Partial,
    Unsatisfiable,
};

struct ByteRange {
    eRangeKind kind = eRangeKind::Whole;
    // Inclusive, and only meaningful when kind is Partial.
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    std::uint64_t Length() const { return last - first + 1; }
};

ByteRange ResolveRange(std::string_view rangeHeader, std::uint64_t bodySize);

} // namespace contentserver
