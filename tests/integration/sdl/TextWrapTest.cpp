/*
 * Checks line wrapping and UTF-8 decoding without a font. Each wrap case runs through one
 * parameterised body, which passes Measure to WrapText as its ruler, so a width of 80 holds eight
 * code points. Measure itself steps with NextCodePoint, so a decoding error can also upset the
 * wrap cases; the last test checks the decoder alone.
 */
#include "engine/render/sdl/TextWrap.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Ten pixels a code point.
int Measure(std::string_view s) {
    int n = 0;
    // NextCodePoint moves pos on, so n counts code points, not bytes: "ЖЖ" is four bytes but
    // measures 20.
    for (std::size_t pos = 0; pos < s.size(); ++n)
        NextCodePoint(s, pos);
    return n * 10;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct WrapCase {
    const char* name;
    std::string text;
    int width;
    std::vector<std::string> lines;
};

class WrapTextTest : public testing::TestWithParam<WrapCase> {};

} // namespace

TEST_P(WrapTextTest, BreaksWhereALineMay) {
    const WrapCase& c = GetParam();
    EXPECT_EQ(WrapText(c.text, c.width, Measure), c.lines);
}

// In the closing mark case five characters fill the 50 exactly, but "。" may not start a line, so
// "う" moves down with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapTextTest,
    testing::Values(
        WrapCase{"NoWidthKeepsLines", "one two\nthree", 0, {"one two", "three"}},
        WrapCase{"FitsOnOneLine", "one two", 70, {"one two"}},
        WrapCase{"BreaksAtSpaces", "one two three", 80, {"one two", "three"}},
        WrapCase{"DropsSpacesAtTheBreak", "one   two", 40, {"one", "two"}},
        WrapCase{"KeepsEmptyLines", "a\n\nb\r\n", 100, {"a", "", "b", ""}},
        WrapCase{"BreaksAfterAHyphen", "well-known -5", 80, {"well-", "known -5"}},
        WrapCase{"LongWordIsCut", "abcdefghij xy", 40, {"abcd", "efgh", "ij", "xy"}},
        WrapCase{"CutsBetweenCodePoints", "ЖЖЖЖЖ", 20, {"ЖЖ", "ЖЖ", "Ж"}},
        WrapCase{"UzbekOkinaStaysInTheWord", "oʻzbek tili", 70, {"oʻzbek", "tili"}},
        WrapCase{"JapaneseBreaksBetweenCharacters", "本の友達です", 30, {"本の友", "達です"}},
        WrapCase{"ClosingMarkStaysWithTheCharacterBefore", "ありがとう。です", 50, {"ありがと", "う。です"}},
        WrapCase{"OpeningMarkStaysWithTheCharacterAfter", "はい「本」", 30, {"はい", "「本」"}},
        WrapCase{"LatinWordInsideJapanese", "これはQRです", 40, {"これは", "QRです"}},
        WrapCase{"NarrowerThanOneCharacter", "ab", 5, {"a", "b"}}, WrapCase{"OnlySpaces", "   ", 20, {""}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

TEST(NextCodePointTest, DecodesAndRejectsMalformedBytes) {
    struct Case {
        std::string bytes;
        std::vector<char32_t> codePoints;
    };
    // Each byte that cannot be decoded gives its own U+FFFD, and decoding goes on at the next
    // byte.
    const Case cases[] = {
        {"aЖ本😀", {U'a', U'Ж', U'本', U'😀'}},
        {"\xC3", {0xFFFD}},                         // cut short
        {"\xE6\x9C", {0xFFFD, 0xFFFD}},             // cut short, each byte on its own
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},             // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}}, // surrogate
        {"\xFFx", {0xFFFD, U'x'}},
    };
    for (const Case& c : cases) {
        std::vector<char32_t> got;
        for (std::size_t pos = 0; pos < c.bytes.size();)
            got.push_back(NextCodePoint(c.bytes, pos));
        EXPECT_EQ(got, c.codePoints) << c.bytes;
    }
}
