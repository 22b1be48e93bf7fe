#include "engine/core/Log.h"
#include "localization/KeyValueText.h"
#include "localization/TextManager.h"
#include "localization/UiTextTable.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace engine;

namespace {

std::string FormatWarning(int line) {
    return "Format error in language file 'text_en.txt' on line " + std::to_string(line) +
           ". Each line must be of format: key=value";
}

std::vector<std::pair<std::string, std::string>> Items(const LocalizationData& data) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const LocalizationItem& item : data.items)
        out.emplace_back(item.key, item.value);
    return out;
}

} // namespace

TEST(KeyValueTextTest, ReturnsTheTableAndEveryWarningInLineOrderWithoutLogging) {
    LogCapture log;
    // Lines: 1 entry (CRLF), 2 "=x", 3 repeat of "a", 4 empty, 5 entry whose
    // value is "=" (CR), 6 "no" without a final break.
    const KeyValueText read = ReadKeyValueText("text_en.txt", "a=1\r\n=x\nA=2\n\nb==\rno");
    EXPECT_EQ(read.entries, (std::unordered_map<std::string, std::string>{{"a", "1"}, {"b", "="}}));
    EXPECT_EQ(read.warnings,
              (std::vector<std::string>{FormatWarning(2),
                                        "Duplicate key 'A' in language file 'text_en.txt' detected.",
                                        FormatWarning(4), FormatWarning(6)}));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(ReadKeyValueText("text_en.txt", "").entries.empty());
}

// Keys written one way in the file and looked up another: Unicode case
// folding decides, in every script, not only in the four of the app.
TEST(FoldCaseUtf8Test, KeyPairsMatchExactlyWhenUnicodeFoldsThemAlike) {
    struct Pair {
        const char* inFile;
        const char* lookedUp;
        bool match;
    };
    const Pair pairs[] = {
        {"ABC xyz [@Z]", "abc XYZ [@z]", true},
        {"ҚҒЎҲ", "қғўҳ", true},              // Uzbek and Kazakh Cyrillic
        {"ŞÇĞ Oʻ", "şçğ oʻ", true},          // Latin with cedilla and breve
        {"ÀÉÎÕÜÞ × ß", "àéîõüþ × SS", true}, // ß folds to ss
        {"STRASSE", "straße", true},
        {"ΑΒΓ ΣΩ ΫΪ", "αβγ σω ϋϊ", true},
        {"ΟΔΟΣ", "οδος", true}, // final sigma
        {"ПРИВЕТ ЁЖ ЀЏ Я", "привет ёж ѐџ я", true},
        {"ԱՐԵՒ", "արև", true},    // Armenian, with the և ligature
        {"ǄEMAL", "ǆemal", true}, // a digraph and its title form
        {"ǅemal", "ǆEMAL", true},
        {"ＡＢＣ", "ａｂｃ", true},         // full width
        {"\u212A", "k", true},              // KELVIN SIGN
        {"\U00010400", "\U00010428", true}, // Deseret, four bytes
        {"日本語 😀 ok", "日本語 😀 OK", true},
        {"e", "é", false},
        {"İ", "i", false}, // no Turkish special casing
        {"I", "ı", false},
        {"a", "b", false},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.inFile) + " / " + p.lookedUp);
        const KeyValueText read = ReadKeyValueText("text_uz.txt", std::string(p.inFile) + "=value");
        ASSERT_EQ(read.entries.size(), 1u);
        EXPECT_EQ(read.entries.count(TextManager::FoldCase(p.lookedUp)) == 1, p.match);
        EXPECT_EQ(FoldCaseUtf8(p.inFile) == FoldCaseUtf8(p.lookedUp), p.match);
        // Folding again changes nothing.
        EXPECT_EQ(FoldCaseUtf8(FoldCaseUtf8(p.lookedUp)), FoldCaseUtf8(p.lookedUp));
    }
}

TEST(FoldCaseUtf8Test, KeepsBytesThatAreNotUtf8AsTheyAre) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xC1\x81", "\xC1\x81"},                 // overlong "A"
        {"K\xC0\x8A", "k\xC0\x8A"},               // overlong line feed
        {"\xE0\x80\xBD", "\xE0\x80\xBD"},         // overlong "="
        {"\xF0\x80\x90\x90", "\xF0\x80\x90\x90"}, // overlong Cyrillic capital
        {"\xED\xA0\x80", "\xED\xA0\x80"},         // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"}, // past U+10FFFF
        {"\xFF"
         "A\x80Z",
         "\xFF"
         "a\x80z"}, // stray bytes
        {"\xD0"
         "A",
         "\xD0"
         "a"},              // a lead byte without its continuation
        {"X\xD0", "x\xD0"}, // a sequence cut short by the end
    };
    for (const auto& [text, lower] : cases)
        EXPECT_EQ(FoldCaseUtf8(text), lower) << testing::PrintToString(text);

    // So a key with an overlong "=" or line break stays one key of its own.
    const KeyValueText read = ReadKeyValueText("text_en.txt", "K\xC0\xBDX=v\nk=w");
    EXPECT_EQ(read.entries, (std::unordered_map<std::string, std::string>{{"k\xC0\xBDx", "v"}, {"k", "w"}}));
    EXPECT_TRUE(read.warnings.empty());
}

TEST(UiTextTableTest, KeepsFileOrderAndRepeatsAndReadsAbsentMembersAsEmpty) {
    auto table = ReadUiTextTable(R"({"items": [{"key": "b", "value": "2"}, {"key": "a"}, {"value": "x"},
                                              {"key": "b", "value": "3", "note": 1}, {"key": null, "value": null},
                                              {"key": 1, "key": "c", "value": "4", "value": "5"}],
                                    "version": 2})");
    ASSERT_TRUE(table);
    EXPECT_EQ(Items(*table), (std::vector<std::pair<std::string, std::string>>{
                                 {"b", "2"}, {"a", ""}, {"", "x"}, {"b", "3"}, {"", ""}, {"c", "5"}}));
    // A member named twice reads as its last value.
    auto twice = ReadUiTextTable(R"({"items": "not a list", "items": [{"key": "k", "value": "v"}]})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(Items(*twice), (std::vector<std::pair<std::string, std::string>>{{"k", "v"}}));
}

TEST(UiTextTableTest, OnlyObjectsWithAnArrayOfTextItemsAreTables) {
    const std::pair<const char*, bool> cases[] = {
        {"{}", true},
        {R"({"items": null})", true},
        {R"({"items": []})", true},
        {"", false},
        {"not json", false},
        {R"([{"key": "ok", "value": "OK"}])", false},
        {R"({"items": [{"key": "ok", "value": "OK"}]} trailing)", false},
        {R"({"items": "ok"})", false},
        {R"({"items": [null]})", false},
        {R"({"items": [{"key": "ok", "value": true}]})", false},
        {R"({"items": [{"key": ["ok"], "value": "OK"}]})", false},
        {"{\"items\": [{\"key\": \"\xC3\", \"value\": \"OK\"}]}", false}, // not UTF-8
    };
    for (const auto& [text, isTable] : cases) {
        auto table = ReadUiTextTable(text);
        EXPECT_EQ(table.has_value(), isTable) << text;
        if (table) {
            EXPECT_TRUE(table->items.empty()) << text;
        }
    }
}
