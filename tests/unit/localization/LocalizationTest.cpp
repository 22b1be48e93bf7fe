/*
 * Checks how the start language is chosen, how each language's text table loads, how labels follow
 * a switch, and how a choice outlives a restart. A test writes its tables to temporary assets,
 * sets the system language and loads the first screen; only then does it read the
 * LocalizationManager instance. That order matters because the language and table are settled
 * during the load, before a frame is stepped. Languages are picked by option number: 1 Russian, 2
 * Uzbek, 3 English, 4 Japanese, with 0 as the prompt.
 */
#include "engine/io/Files.h"
#include "engine/sys/SystemInfo.h"
#include "localization/LanguageSetting.h"
#include "localization/LocalizationManager.h"
#include "localization/LocalizedUIText.h"
#include "support/TempAssets.h"
#include "support/TestScreens.h"

#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"
#include "scenes/AppSettings.h"
#include "scenes/Screens.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Each table answers "which" with its own language code.
void WriteFourTables(const TempAssets& a) {
    // The last code is "jp", not the "ja" of locale names. For "uz" the pieces join to {"key":
    // "which", "value": "uz"}, {"key": "ok", "value": "OK-uz"}, so one lookup tells which table is
    // loaded.
    for (const char* lang : {"ru", "uz", "en", "jp"})
        a.WriteUiTable(lang, std::string(R"({"key": "which", "value": ")") + lang +
                                 R"("}, {"key": "ok", "value": "OK-)" + lang + R"("})");
}

struct LocaleCase {
    const char* locale;
    eSystemLanguage expected;
};

class LocaleTableTest : public ::testing::TestWithParam<LocaleCase> {};

} // namespace

// The locale string is added to the failure message because the generated test names carry only an
// index.
TEST_P(LocaleTableTest, LocaleNamesMapToTheirLanguage) {
    EXPECT_EQ(SystemInfo::LanguageFromLocale(GetParam().locale), GetParam().expected) << GetParam().locale;
}

// Encoding and region don't affect the result, and the plain "C" and "POSIX" locales count as
// English. Uzbek locales give Unknown, just as the nonsense "xx" does; the start language table
// below then turns Unknown into Uzbek.
INSTANTIATE_TEST_SUITE_P(Locales, LocaleTableTest,
                         ::testing::Values(LocaleCase{"ru_RU.UTF-8", eSystemLanguage::Russian},
                                           LocaleCase{"en_US.UTF-8", eSystemLanguage::English},
                                           LocaleCase{"ja_JP.UTF-8", eSystemLanguage::Japanese},
                                           LocaleCase{"de_DE", eSystemLanguage::German},
                                           LocaleCase{"uz_UZ.UTF-8", eSystemLanguage::Unknown},
                                           LocaleCase{"uz_UZ@cyrillic", eSystemLanguage::Unknown},
                                           LocaleCase{"C.UTF-8", eSystemLanguage::English},
                                           LocaleCase{"POSIX", eSystemLanguage::English},
                                           LocaleCase{"xx", eSystemLanguage::Unknown}));

namespace {

struct SystemLanguageCase {
    eSystemLanguage system;
    Language expected;
    // The code that the "which" key must answer with, proving that the table was loaded and not
    // just the language value set.
    const char* table;
};

class SystemLanguageTest : public ::testing::TestWithParam<SystemLanguageCase> {};

} // namespace

TEST_P(SystemLanguageTest, SystemLanguageChoosesTheStartLanguageAndItsTable) {
    // Declared before the harness, so it is destroyed after it and the asset files outlast the
    // running engine.
    TempAssets assets;
    WriteFourTables(assets);
    Harness h;
    // Must come before the load, which already picks the language; no frame is stepped in this
    // test.
    SystemInfo::SetLanguageOverride(GetParam().system);
    AddScreens(h);
    h.Load("LanguageSelectionScreen");
    auto* loc = LocalizationManager::Instance();
    ASSERT_NE(loc, nullptr);
    EXPECT_TRUE(loc->IsReady()); // before the first frame
    EXPECT_EQ(loc->CurrentLanguage(), GetParam().expected);
    EXPECT_EQ(loc->GetLocalizedUIText("which"), GetParam().table);
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Default language is " + LanguageName(GetParam().expected)));
}

// The first three rows map straight across. German and Ukrainian have no table here and start in
// Russian, while Unknown starts in Uzbek, so the fallback isn't one single language.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemLanguageTest,
    ::testing::Values(SystemLanguageCase{eSystemLanguage::English, Language::English, "en"},
                      SystemLanguageCase{eSystemLanguage::Japanese, Language::Japanese, "jp"},
                      SystemLanguageCase{eSystemLanguage::Russian, Language::Russian, "ru"},
                      SystemLanguageCase{eSystemLanguage::Unknown, Language::Uzbek, "uz"},
                      SystemLanguageCase{eSystemLanguage::German, Language::Russian, "ru"},
                      SystemLanguageCase{eSystemLanguage::Ukrainian, Language::Russian, "ru"}));

namespace {
class UiTextTest : public ::testing::Test {
  protected:
    // Called by the test body instead of running as SetUp, because each test must first write the
    // tables it wants the load to find.
    void Start() {
        SystemInfo::SetLanguageOverride(eSystemLanguage::Russian);
        AddScreens(h);
        h.Load("LanguageSelectionScreen");
        loc = LocalizationManager::Instance();
    }
    TempAssets assets;
    Harness h;
    // Null until Start() runs or the test assigns it, so it must not be used before the screen is
    // loaded.
    LocalizationManager* loc = nullptr;
};
} // namespace

TEST_F(UiTextTest, PromptOptionAfterALanguageLoadsTheRussianTable) {
    WriteFourTables(assets);
    Start();
    // Moves off Russian first; otherwise the "ru" expected after option 0 could simply be left
    // over from the start.
    loc->SelectLanguage(3);
    EXPECT_EQ(loc->CurrentLanguage(), Language::English);
    EXPECT_EQ(loc->GetLocalizedUIText("which"), "en");
    loc->SelectLanguage(0);
    // Compared as a number because option 0 is stored as the current language as it is, yet the
    // Russian table is loaded for it. The dropdown test below shows the other path, where picking
    // row 0 leaves the language alone.
    EXPECT_EQ(static_cast<int>(loc->CurrentLanguage()), 0);
    EXPECT_EQ(loc->GetLocalizedUIText("which"), "ru");
    loc->SelectLanguage(4);
    EXPECT_EQ(loc->GetLocalizedUIText("ok"), "OK-jp");
}

// The language screen's own dropdown: its prompt row is no language.
TEST_F(UiTextTest, ThePromptRowOfTheLanguageDropdownChangesNothing) {
    // Registers the app's real screens instead of calling Start(), since the dropdown under test
    // belongs to them.
    WriteFourTables(assets);
    SystemInfo::SetLanguageOverride(eSystemLanguage::Russian);
    scenes::AppSettings settings;
    scenes::RegisterScreens(settings);
    h.Load("LanguageSelectionScreen");
    h.Step(2);
    loc = LocalizationManager::Instance();
    auto* dropdown = h.Find("LanguageDropdown")->GetComponent<engine::Dropdown>();
    ASSERT_NE(dropdown, nullptr);
    EXPECT_EQ(dropdown->Value(), 0);
    EXPECT_EQ(dropdown->OptionText(0), "Localized Text Not Found!")
        << "the prompt's text, absent from the test tables";

    // Leaves the start state, so that a prompt pick which did reset the language would show.
    dropdown->SetValue(3);
    EXPECT_EQ(loc->CurrentLanguage(), Language::English);
    // Drops the lines logged so far, so the empty check below covers the prompt pick alone.
    h.Log().Clear();
    dropdown->SetValue(0); // the prompt row, as the open list picks it
    EXPECT_EQ(loc->CurrentLanguage(), Language::English);
    EXPECT_EQ(loc->GetLocalizedUIText("which"), "en");
    EXPECT_EQ(dropdown->Value(), 3) << "the caption stays on the language";
    EXPECT_TRUE(h.Log().Lines().empty()) << "no language was selected";
    // A real row still works after the refused prompt, so the dropdown isn't stuck on English.
    dropdown->SetValue(2);
    EXPECT_EQ(loc->CurrentLanguage(), Language::Uzbek);
    EXPECT_EQ(loc->GetLocalizedUIText("which"), "uz");
}

TEST_F(UiTextTest, MissingAssetLeavesAnEmptyTableAndStillReady) {
    // Only English gets a file, so the Russian start has nothing to read and each lookup gives the
    // fallback text.
    assets.WriteUiTable("en", R"({"key": "ok", "value": "OK"})");
    Start(); // Russian: no Russian file
    EXPECT_TRUE(loc->IsReady());
    EXPECT_EQ(loc->GetLocalizedUIText("ok"), "Localized Text Not Found!");
    loc->SelectLanguage(3);
    EXPECT_EQ(loc->GetLocalizedUIText("ok"), "OK");
    // Switching back empties the table again.
    loc->SelectLanguage(1);
    EXPECT_EQ(loc->GetLocalizedUIText("ok"), "Localized Text Not Found!");
}

TEST_F(UiTextTest, KeysAreExactAndCaseSensitiveAndMissingKeysShowTheMissingText) {
    assets.WriteUiTable("ru",
                        R"({"key": "OK", "value": "Хорошо"}, {"key": "retry_text", "value": "Повторить"})");
    // Lacks "retry_text" on purpose: after the switch the key must show the missing text, not the
    // Russian value from the previous table.
    assets.WriteUiTable("en", R"({"key": "OK", "value": "Fine"})");
    Start();
    EXPECT_EQ(loc->GetLocalizedUIText("OK"), "Хорошо");
    EXPECT_EQ(loc->GetLocalizedUIText("ok"), "Localized Text Not Found!");
    EXPECT_EQ(loc->GetLocalizedUIText("retry_text"), "Повторить");
    loc->SelectLanguage(3);
    EXPECT_EQ(loc->GetLocalizedUIText("retry_text"), "Localized Text Not Found!");
}

// The four texts are JSON cut short, a list at the top, "items" as an object, and a number as a
// key. Each must count as an empty table while the manager still becomes ready.
TEST(UiTextFileTest, MalformedOrWrongShapeTablesAreEmpty) {
    TempAssets assets;
    for (const char* text : {"{\"items\": [", "[1, 2]", "{\"items\": {\"key\": \"ok\"}}",
                             "{\"items\": [{\"key\": 5, \"value\": \"x\"}]}"}) {
        // Writes the whole file text by its path, because the broken part here is the outer
        // structure and not just the items.
        assets.Write("Text/localizationText_ru.json", text);
        Harness inner;
        SystemInfo::SetLanguageOverride(eSystemLanguage::Russian);
        AddScreens(inner);
        inner.Load("LanguageSelectionScreen");
        auto* l = LocalizationManager::Instance();
        EXPECT_TRUE(l->IsReady()) << text;
        EXPECT_EQ(l->GetLocalizedUIText("ok"), "Localized Text Not Found!") << text;
    }
}

TEST_F(UiTextTest, LabelsFollowTheChosenLanguageAtOnce) {
    WriteFourTables(assets);
    Start();
    Node& n = h.Rt().CreateRoot("Label");
    Ref<Text> label = &n.AddComponent<Text>();
    n.AddComponent<LocalizedUIText>("which");
    Node& v = h.Rt().CreateRoot("Version");
    Ref<Text> version = &v.AddComponent<Text>();
    // The second argument is appended after a space, so "OK-ru" becomes "OK-ru 1.2.3", and it must
    // survive each language switch.
    v.AddComponent<LocalizedUIText>("ok", "1.2.3");
    // Adding the component doesn't fill the label; the text arrives with the first step. Later
    // switches need no step.
    EXPECT_EQ(label->GetText(), "");
    h.Step();
    EXPECT_EQ(label->GetText(), "ru");
    EXPECT_EQ(version->GetText(), "OK-ru 1.2.3");
    loc->SelectLanguage(2);
    EXPECT_EQ(label->GetText(), "uz"); // at once, on the same screen
    EXPECT_EQ(version->GetText(), "OK-uz 1.2.3");
    // A label that is gone no longer listens.
    n.Destroy();
    // Lets the destroyed node go before the next switch, which would otherwise notify a label on
    // its way out.
    h.Step();
    loc->SelectLanguage(4);
    EXPECT_EQ(version->GetText(), "OK-jp 1.2.3");
    // Two labels were listening; the one left is the version label.
    EXPECT_EQ(loc->languageChanged.ListenerCount(), 1u);
}

namespace {
// A missing file and an empty one both read as "", which lets a test check that nothing was saved.
std::string ReadSettings(const Harness& h) {
    return Files::ReadAllText((h.DataFolder() / LanguageSetting::kFileName).string()).value_or("");
}
// Returns void because ASSERT_TRUE needs that; StartWith returns a pointer and so couldn't hold
// the assertion itself.
void WriteSettings(const Harness& h, const std::string& text) {
    ASSERT_TRUE(Files::WriteAllText((h.DataFolder() / LanguageSetting::kFileName).string(), text));
}

// Starts the first screen in a fresh harness whose data folder holds `settings`
// (none when empty) and a system language of `system`.
LocalizationManager* StartWith(Harness& h, const std::string& settings, eSystemLanguage system) {
    // Written before the load, since the saved language is read while the start language is being
    // chosen.
    if (!settings.empty())
        WriteSettings(h, settings);
    SystemInfo::SetLanguageOverride(system);
    AddScreens(h);
    h.Load("LanguageSelectionScreen");
    return LocalizationManager::Instance();
}
} // namespace

// The reader's choice is kept in the data folder and wins over the system
// language at the next start; the file's other members stay.
TEST(RememberedLanguageTest, TheChosenLanguageDecidesTheNextStart) {
    TempAssets assets;
    WriteFourTables(assets);
    std::string saved;
    {
        // The inner scope ends the first run before the second begins. Only the settings text is
        // carried over, copied into `saved`.
        Harness first;
        auto* loc = StartWith(first, "", eSystemLanguage::English);
        EXPECT_EQ(ReadSettings(first), "") << "nothing chosen yet";
        loc->SelectLanguage(2);
        saved = ReadSettings(first);
        EXPECT_NE(saved.find("\"language\": \"uz\""), std::string::npos) << saved;
    }
    Harness second;
    // The system language is English again, so Uzbek can come only from the saved file.
    auto* loc = StartWith(second, saved, eSystemLanguage::English);
    EXPECT_EQ(loc->CurrentLanguage(), Language::Uzbek);
    EXPECT_EQ(loc->GetLocalizedUIText("which"), "uz");
    EXPECT_TRUE(second.Log().Has(eLogLevel::Info, "Default language is Uzbek (chosen before)"));
}

// Each row's system language differs from a language the file names, so the result shows which one
// decided. Both "ja" and "jp" are read as Japanese. With a repeated member the last one counts: 3
// then "uz" gives Uzbek, but "uz" then null falls back to the English system.
TEST(RememberedLanguageTest, AFileThatNamesNoLanguageLeavesItToTheSystem) {
    TempAssets assets;
    WriteFourTables(assets);
    struct Case {
        const char* file;
        eSystemLanguage system;
        Language expected;
    };
    const Case cases[] = {
        {R"({"language": "ja", "other": 1})", eSystemLanguage::Russian, Language::Japanese},
        {R"({"language": "jp"})", eSystemLanguage::Russian, Language::Japanese},
        {R"({"language": "xx"})", eSystemLanguage::English, Language::English},
        {R"({"language": 3})", eSystemLanguage::English, Language::English},
        {R"({"language": 3, "language": "uz"})", eSystemLanguage::English, Language::Uzbek}, // the last one
        {R"({"language": "uz", "language": null})", eSystemLanguage::English, Language::English},
        {R"({"language": "en")", eSystemLanguage::Japanese, Language::Japanese}, // cut short
        {R"([])", eSystemLanguage::Unknown, Language::Uzbek},
    };
    for (const Case& c : cases) {
        // Names the settings text in any failure, as all rows share one test.
        SCOPED_TRACE(c.file);
        Harness h;
        auto* loc = StartWith(h, c.file, c.system);
        ASSERT_NE(loc, nullptr);
        EXPECT_EQ(loc->CurrentLanguage(), c.expected);
    }
}

TEST(RememberedLanguageTest, ChoosingKeepsTheFilesOtherSettingsAndThePromptChangesNothing) {
    TempAssets assets;
    WriteFourTables(assets);
    Harness h;
    // Starts with a saved Japanese choice, so finding "en" later proves the member was replaced,
    // while "other" shows the rest of the file was kept.
    auto* loc = StartWith(h, R"({"language": "ja", "other": 1})", eSystemLanguage::English);
    loc->SelectLanguage(3);
    EXPECT_NE(ReadSettings(h).find("\"language\": \"en\""), std::string::npos) << ReadSettings(h);
    EXPECT_NE(ReadSettings(h).find("\"other\": 1"), std::string::npos) << "other settings stay";
    loc->SelectLanguage(0); // the prompt: nothing to remember
    EXPECT_NE(ReadSettings(h).find("\"language\": \"en\""), std::string::npos);
}
