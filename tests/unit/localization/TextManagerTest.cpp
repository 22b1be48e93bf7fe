/*
 * Drives the text manager through written language files and checks the table it builds, the
 * lookups it answers and the warnings it logs. The fixture writes a file first; Start then picks
 * the system language and loads a screen whose setup creates the component, so the asset has to
 * exist before Start runs. Lookups are static calls on the table loaded last, and the harness log
 * collects what both reading and lookup report. A parameterized suite checks which file a system
 * language selects, and the last test writes no assets and reads the real ones.
 */
#include "localization/TextManager.h"
#include "engine/sys/SystemInfo.h"
#include "support/TempAssets.h"
#include "support/TestScreens.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {
class TextManagerTest : public ::testing::Test {
  protected:
    // The override comes before the load because the component picks its file by the system
    // language. The table is ready when this returns: the tests look keys up without a Step in
    // between.
    void Start(eSystemLanguage lang = eSystemLanguage::English) {
        SystemInfo::SetLanguageOverride(lang);
        h.AddScreen("S", [] { Runtime::Get().CreateRoot("TextManager").AddComponent<TextManager>(); });
        h.Load("S");
    }
    // Declared before the harness, so it is destroyed after it and the files outlast the runtime
    // that reads them.
    TempAssets assets;
    Harness h;
};
std::string FormatWarning(const std::string& file, int line) {
    return "Format error in language file '" + file + "' on line " + std::to_string(line) +
           ". Each line must be of format: key=value";
}
} // namespace

TEST_F(TextManagerTest, SplitsAtTheFirstEqualsAndTrimsNothing) {
    assets.Write("text_en.txt", "title=Book Companion\nspaced = value \nformula=a=b\nempty=\n");
    Start();
    EXPECT_EQ(TextManager::GetText("title"), "Book Companion");
    // Blanks around "=" belong to the key and the value, so the stored key is "spaced " and a
    // lookup of plain "spaced" misses.
    EXPECT_EQ(TextManager::GetText("spaced "), " value ");
    EXPECT_EQ(TextManager::GetText("spaced"), "");
    EXPECT_TRUE(h.Log().Has(eLogLevel::Warning, "Couldn't find key 'spaced' in dictionary."));
    EXPECT_EQ(TextManager::GetText("formula"), "a=b");
    EXPECT_EQ(TextManager::GetText("empty"), "");
    // Four lines give four entries: the empty value is stored too, and the failed lookup of
    // "spaced" added nothing.
    EXPECT_EQ(TextManager::Table().size(), 4u);
}

TEST_F(TextManagerTest, FaultyLinesWarnWithTheirNumbersAcrossAllLineBreakKinds) {
    // Lines: 1 ok (CRLF), 2 "=x" (CRLF), 3 "nothing" (LF), 4 ok without a final break.
    assets.Write("text_en.txt", "a=1\r\n=x\r\nnothing\nb=2");
    Start();
    EXPECT_TRUE(h.Log().Has(eLogLevel::Warning, FormatWarning("text_en.txt", 2)));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Warning, FormatWarning("text_en.txt", 3)));
    EXPECT_EQ(TextManager::GetText("a"), "1");
    EXPECT_EQ(TextManager::GetText("b"), "2");
    h.Log().Clear();
    assets.Write("text_en.txt", "a=1\n\n=x\rb=2\r\n");
    TextManager::SetLanguage("text_en.txt");
    EXPECT_TRUE(h.Log().Has(eLogLevel::Warning, FormatWarning("text_en.txt", 2)));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Warning, FormatWarning("text_en.txt", 3)));
    EXPECT_FALSE(h.Log().HasContaining(eLogLevel::Warning, "on line 5"));
    EXPECT_EQ(TextManager::GetText("b"), "2");
}

TEST_F(TextManagerTest, KeysAreCaseInsensitiveAndWarningsQuoteThemAsGiven) {
    assets.Write("text_en.txt", "Help_Scan=Point the camera\nПривет=мир\n");
    Start();
    EXPECT_EQ(TextManager::GetText("HELP_SCAN"), "Point the camera");
    EXPECT_EQ(TextManager::GetText("help_scan"), "Point the camera");
    EXPECT_EQ(TextManager::GetText("ПРИВЕТ"), "мир");
    EXPECT_EQ(TextManager::GetText("Missing_Key"), "");
    EXPECT_TRUE(h.Log().Has(eLogLevel::Warning, "Couldn't find key 'Missing_Key' in dictionary."));
}

TEST_F(TextManagerTest, RepeatedKeyKeepsTheFirstValueAndReadingGoesOn) {
    assets.Write("text_en.txt", "key=first\nKEY=second\nlater=still read\n");
    Start();
    // "KEY" folds to the stored "key", so it counts as a repeat, yet the warning quotes it as the
    // file spells it.
    EXPECT_TRUE(
        h.Log().Has(eLogLevel::Warning, "Duplicate key 'KEY' in language file 'text_en.txt' detected."));
    EXPECT_EQ(TextManager::GetText("key"), "first");
    EXPECT_EQ(TextManager::GetText("later"), "still read");
    EXPECT_EQ(TextManager::LoadedFrom(), "text_en.txt");
}

TEST_F(TextManagerTest, MissingAssetKeepsThePreviousTable) {
    assets.Write("text_en.txt", "a=1\n");
    Start();
    // A failed load logs an error and leaves both the table and the name of its source as they
    // were.
    TextManager::SetLanguage("text_xx.txt");
    EXPECT_TRUE(h.Log().Has(eLogLevel::Error, "No valid asset file."));
    EXPECT_EQ(TextManager::GetText("a"), "1");
    EXPECT_EQ(TextManager::LoadedFrom(), "text_en.txt");
}

namespace {
struct FileCase {
    eSystemLanguage lang;
    const char* file;
};
class TextManagerFileTest : public ::testing::TestWithParam<FileCase> {};
} // namespace

TEST_P(TextManagerFileTest, SystemLanguageChoosesTheFile) {
    TempAssets assets;
    // Each file holds its own name under the same key, so the value found tells which file was
    // read.
    for (const char* f : {"text_en.txt", "text_ru.txt", "text_uz.txt"})
        assets.Write(f, std::string("which=") + f + "\n");
    Harness h;
    SystemInfo::SetLanguageOverride(GetParam().lang);
    h.AddScreen("S", [] { Runtime::Get().CreateRoot("TextManager").AddComponent<TextManager>(); });
    h.Load("S");
    EXPECT_EQ(TextManager::GetText("which"), GetParam().file);
}

// Japanese, German and Unknown share text_uz.txt: that file, not the English one, is the fallback.
INSTANTIATE_TEST_SUITE_P(Languages, TextManagerFileTest,
                         ::testing::Values(FileCase{eSystemLanguage::English, "text_en.txt"},
                                           FileCase{eSystemLanguage::Russian, "text_ru.txt"},
                                           FileCase{eSystemLanguage::Japanese, "text_uz.txt"},
                                           FileCase{eSystemLanguage::Unknown, "text_uz.txt"},
                                           FileCase{eSystemLanguage::German, "text_uz.txt"}));

TEST(TextManagerShippedTest, ShippedFilesLoadWithoutWarnings) {
    for (auto lang : {eSystemLanguage::English, eSystemLanguage::Russian, eSystemLanguage::Unknown}) {
        Harness h;
        SystemInfo::SetLanguageOverride(lang);
        h.AddScreen("S", [] { Runtime::Get().CreateRoot("TextManager").AddComponent<TextManager>(); });
        h.Load("S");
        // The format warning and the duplicate warning both contain "language file", so this one
        // search catches either.
        EXPECT_FALSE(h.Log().HasContaining(eLogLevel::Warning, "language file"));
        EXPECT_FALSE(TextManager::GetText("about_title").empty());
    }
}
