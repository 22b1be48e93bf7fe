#include "engine/render/sdl/TextWrap.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Ten pixels a code point.
int Measure(std::string_view s) {
    int n = 0;
    for (std::size_t pos = 0; pos < s.size(); ++n)
        NextCodePoint(s, pos);
    return n * 10;
}

struct WrapCase {
    const char* name;
    std::string text;
    int width;
    std::vector<std::string> lines;
};

void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.name;
}

class WrapTextTest : public testing::TestWithParam<WrapCase> {};

} // namespace

TEST_P(WrapTextTest, BreaksWhereALineMay) {
    const WrapCase& c = GetParam();
    EXPECT_EQ(WrapText(c.text, c.width, Measure), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrapTextTest,
    testing::Values(
        WrapCase{"NoWidthKeepsLines", "one two\nthree", 0, {"one two", "three"}},
        WrapCase{"FitsOnOneLine", "one two", 70, {"one two"}},
        WrapCase{"BreaksAtSpaces", "one two three", 80, {"one two", "three"}},
        WrapCase{"DropsSpacesAtTheBreak", "one   two", 40, {"one", "two"}},
        WrapCase{"KeepsEmptyLines", "a\n\nb\r\n", 100, {"a", "", "b", ""}},
        WrapCase{"BreaksAfterAHyphen", "well-known -5", 80, {"well-", "known -5"}},
        WrapCase{"PrefersASpaceToAHyphen", "Сканирование QR-кода", 160, {"Сканирование", "QR-кода"}},
        WrapCase{"LongWordIsCut", "abcdefghij xy", 40, {"abcd", "efgh", "ij", "xy"}},
        WrapCase{"CutsBetweenCodePoints", "ЖЖЖЖЖ", 20, {"ЖЖ", "ЖЖ", "Ж"}},
        WrapCase{"UzbekOkinaStaysInTheWord", "oʻzbek tili", 70, {"oʻzbek", "tili"}},
        WrapCase{"JapaneseBreaksBetweenCharacters", "本の友達です", 30, {"本の友", "達です"}},
        WrapCase{"ClosingMarkStaysWithTheCharacterBefore", "ありがとう。です", 50, {"ありがと", "う。です"}},
        WrapCase{"OpeningMarkStaysWithTheCharacterAfter", "はい「本」", 30, {"はい", "「本」"}},
        WrapCase{"LatinWordInsideJapanese", "これはQRです", 40, {"これは", "QRです"}},
        WrapCase{"NoLineStartsWithSmallKanaOrTheLongMark",
                 "ロボットのキャラクター",
                 50,
                 {"ロボットの", "キャラ", "クター"}},
        WrapCase{
            "ShortLastLineTakesMoreOfTheLineBefore", "スキャンしますか？", 70, {"スキャンし", "ますか？"}},
        WrapCase{"ShortLastLineStaysWhenTheLineBeforeWouldBeTooShort", "本です", 20, {"本で", "す"}},
        WrapCase{"ShortLastLineStartsAtTheLastComma",
                 "本のコードを読み取ると、ページが動き出します",
                 190,
                 {"本のコードを読み取ると、", "ページが動き出します"}},
        // The short-last-line rule at its two thresholds: three letters make
        // a line of their own, two take one from the line before; a line of
        // a quarter of the width stands, a narrower one moves to the comma.
        WrapCase{"ShortLastLineOfTwoLettersTakesOneMore", "あいうえおかき", 50, {"あいうえ", "おかき"}},
        WrapCase{"LastLineOfThreeLettersStands", "あいうえおかきく", 50, {"あいうえお", "かきく"}},
        WrapCase{"LastLineOfAQuarterOfTheWidthStands",
                 "あいうえお、かきくけこさしすせ",
                 120,
                 {"あいうえお、かきくけこさ", "しすせ"}},
        WrapCase{"LastLineUnderAQuarterOfTheWidthStartsAtTheComma",
                 "あいうえお、かきくけこさしすせ",
                 121,
                 {"あいうえお、", "かきくけこさしすせ"}},
        WrapCase{"LineSeparatorBreaks", "a\u2028b", 100, {"a", "b"}},
        WrapCase{"NarrowerThanOneCharacter", "ab", 5, {"a", "b"}}, WrapCase{"OnlySpaces", "   ", 20, {""}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

// Every width from one character to the whole sentence: no line starts
// with small kana, the prolonged sound mark or closing punctuation, none
// ends with opening punctuation, and the lines put together are the text.
TEST(WrapTextJapanese, LineStartsAndEndsFollowTheStrictRules) {
    const std::string text = "ビデオを見るには、本の「QRコード」をスキャンしてください。ちょっと待ってね！";
    const std::u32string noStart =
        U"ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶー、。，．・：；！？）」』】";
    const std::u32string noEnd = U"「『（【";
    for (int width = 30; width <= 400; width += 10) { // 30: the widest run without a break
        const auto lines = WrapText(text, width, Measure);
        std::string joined;
        for (const std::string& line : lines) {
            SCOPED_TRACE("width " + std::to_string(width) + ": " + line);
            ASSERT_FALSE(line.empty());
            std::size_t pos = 0;
            const char32_t first = NextCodePoint(line, pos);
            char32_t last = first;
            while (pos < line.size())
                last = NextCodePoint(line, pos);
            EXPECT_EQ(noStart.find(first), std::u32string::npos);
            EXPECT_EQ(noEnd.find(last), std::u32string::npos);
            EXPECT_LE(Measure(line), width) << "wider than the box";
            joined += line;
        }
        EXPECT_EQ(joined, text) << "width " << width;
    }
}

// Measuring is the costly part of laying text out (on the page each
// measurement asks the browser): a paragraph that fits its width is
// measured once, whole, and one that does not is still laid out by halving.
TEST(WrapTextMeasuring, AParagraphThatFitsIsMeasuredOnce) {
    std::vector<std::string> asked;
    const TextMeasure counting = [&asked](std::string_view s) {
        asked.emplace_back(s);
        return Measure(s);
    };
    EXPECT_EQ(WrapText("one two three four five six", 400, counting),
              (std::vector<std::string>{"one two three four five six"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"one two three four five six"}));

    asked.clear();
    EXPECT_EQ(WrapText("one two three four five six seven eight nine ten", 140, counting),
              (std::vector<std::string>{"one two three", "four five six", "seven eight", "nine ten"}));
    // 10 + 7 + 4 + 2 places a line may end, one measurement each without halving.
    EXPECT_LT(asked.size(), 23u);
}

struct BoxCase {
    const char* name;
    std::string text;
    TextBox box;
    std::vector<std::string> lines;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class LayOutLinesTest : public testing::TestWithParam<BoxCase> {};

TEST_P(LayOutLinesTest, CutsWhatDoesNotFitWithAnEllipsis) {
    const BoxCase& c = GetParam();
    EXPECT_EQ(LayOutLines(c.text, c.box, Measure), c.lines);
}

// GCC 12 takes the defaulted `language` of the braced TextBox values below
// for uninitialised once it inlines the generator (a false alarm).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
INSTANTIATE_TEST_SUITE_P(
    Cases, LayOutLinesTest,
    testing::Values(
        BoxCase{"AllLinesFit", "one two three", {80, 2}, {"one two", "three"}},
        BoxCase{"LastLineShownEndsInAnEllipsis", "one two three four", {80, 2}, {"one two", "three…"}},
        BoxCase{"EllipsisReplacesTheEndOfAFullLine", "one two three four", {70, 1}, {"one tw…"}},
        BoxCase{"ExplicitLinesPastTheLimit", "a\nb\nc", {100, 2}, {"a", "b…"}},
        // The line limit, a row on each side: as many lines as the limit,
        // the last one as wide as the box, show whole; one letter more cuts.
        BoxCase{"AsManyFullLinesAsTheLimit", "abcd efgh ijkl", {40, 3}, {"abcd", "efgh", "ijkl"}},
        BoxCase{"OneLetterPastTheLimit", "abcd efgh ijkl m", {40, 3}, {"abcd", "efgh", "ijk…"}},
        BoxCase{"AsManyExplicitLinesAsTheLimit", "a\nb", {100, 2}, {"a", "b"}},
        BoxCase{"NoWrapCutsALongLine", "Сканирование QR-кода", {80, 0, eTextWrap::NoWrap}, {"Сканиро…"}},
        BoxCase{"NoWrapKeepsALineThatFits", "QR-кода", {80, 0, eTextWrap::NoWrap}, {"QR-кода"}},
        BoxCase{"CutKeepsGraphemeClustersWhole",
                "e\u0301e\u0301e\u0301",
                {45, 0, eTextWrap::NoWrap},
                {"e\u0301…"}},
        BoxCase{"NothingFitsButTheEllipsis", "abc", {5, 0, eTextWrap::NoWrap}, {"…"}},
        BoxCase{"JapaneseCutShort", "本の友達です", {40, 1}, {"本の友…"}}),
    [](const testing::TestParamInfo<BoxCase>& info) { return info.param.name; });
#pragma GCC diagnostic pop

TEST(LanguageOfScriptTest, NamesTheScriptsLanguage) {
    EXPECT_EQ(LanguageOfScript("Kitob yoʻldoshi"), "en");
    EXPECT_EQ(LanguageOfScript("Книга 3"), "ru");
    EXPECT_EQ(LanguageOfScript("QRコード"), "ja");
    EXPECT_EQ(LanguageOfScript("本"), "ja");
}

TEST(NextCodePointTest, DecodesAndRejectsMalformedBytes) {
    struct Case {
        std::string bytes;
        std::vector<char32_t> codePoints;
    };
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
