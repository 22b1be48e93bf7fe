// Range headers that never reach the server in this form through curl: odd spellings,
// other units, reversed ends, and bodies of zero or one byte.

#include "ByteRange.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace {

using contentserver::eRangeKind;
using contentserver::ResolveRange;

// Calls ResolveRange directly, with no server running: each case gives a header and a file size,
// and names the kind of answer and, for a partial one, its first and last byte, both inclusive. A
// header that cannot be used as one byte range gives the whole file, a well-formed range that
// selects no byte is unsatisfiable, and an end past the file is cut to its last byte.
struct Case {
    const char* header;
    std::uint64_t size;
    eRangeKind kind;
    std::uint64_t first;
    std::uint64_t last;
};

// GoogleTest prints a failing parameter through this.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << "\"" << c.header << "\" of " << c.size << " bytes";
}

class ByteRangeTest : public ::testing::TestWithParam<Case> {};

TEST_P(ByteRangeTest, Resolves) {
    const Case& c = GetParam();
    const auto range = ResolveRange(c.header, c.size);
    EXPECT_EQ(range.kind, c.kind);
    // In the other kinds the two zeros of a case are only fillers and are not compared.
    if (c.kind == eRangeKind::Partial) {
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
    }
}

constexpr auto Whole = eRangeKind::Whole;
constexpr auto Partial = eRangeKind::Partial;
constexpr auto Unsatisfiable = eRangeKind::Unsatisfiable;

// Numbers too big for 64 bits still count as numbers: as a start they lie past the end, as an end
// or a suffix length they are cut, giving 0-9 of 10 bytes.
INSTANTIATE_TEST_SUITE_P(
    Headers, ByteRangeTest,
    ::testing::Values(Case{"", 10, Whole, 0, 0}, Case{"bytes=2-5", 10, Partial, 2, 5},
                      Case{"BYTES=2-5", 10, Partial, 2, 5}, Case{" bytes= 2 - 5 ", 10, Partial, 2, 5},
                      Case{"bytes=5-2", 10, Whole, 0, 0}, Case{"items=0-1", 10, Whole, 0, 0},
                      Case{"bytes=0-1,3-4", 10, Whole, 0, 0}, Case{"bytes=", 10, Whole, 0, 0},
                      Case{"bytes=-", 10, Whole, 0, 0}, Case{"bytes=a-3", 10, Whole, 0, 0},
                      Case{"bytes=+1-3", 10, Whole, 0, 0}, Case{"bytes=1", 10, Whole, 0, 0},
                      Case{"bytes=99999999999999999999-", 10, Unsatisfiable, 0, 0},
                      Case{"bytes=0-99999999999999999999", 10, Partial, 0, 9},
                      Case{"bytes=-99999999999999999999", 10, Partial, 0, 9},
                      Case{"bytes=0-0", 1, Partial, 0, 0}, Case{"bytes=1-", 1, Unsatisfiable, 0, 0},
                      Case{"bytes=-1", 1, Partial, 0, 0}, Case{"bytes=0-", 0, Unsatisfiable, 0, 0},
                      Case{"bytes=-5", 0, Unsatisfiable, 0, 0},
                      Case{"bytes=9-18446744073709551615", 10, Partial, 9, 9}),
    [](const auto& info) {
        // The index keeps names unique where two headers differ only in replaced characters.
        std::string name = std::to_string(info.index) + "_";
        for (const char c : std::string(info.param.header)) {
            // The cast matters because isalnum is undefined for negative char values.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name + "_of" + std::to_string(info.param.size);
    });

} // namespace
