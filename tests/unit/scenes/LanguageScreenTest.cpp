// The real first screen: a language chosen in the dropdown shows on every
// label of the screen at once, the version label and the prompt included.

#include "engine/core/Node.h"
#include "engine/io/TextAssets.h"
#include "engine/sys/SystemInfo.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"
#include "localization/UiTextTable.h"
#include "scenes/Screens.h"

#include <gtest/gtest.h>

#include <map>

using namespace engine;

namespace {

// Reads the expected texts from the same kind of asset the app uses. If a file is absent or
// unreadable the map stays empty, and at() in the test then throws. When a key repeats, the last
// value wins.
std::map<std::string, std::string> Table(const std::string& lang) {
    std::map<std::string, std::string> out;
    if (auto text = TextAssets::Load("Text/localizationText_" + lang))
        if (auto table = ReadUiTextTable(*text))
            for (auto& item : table->items)
                out[item.key] = item.value;
    return out;
}

// A missing node or label gives a marker text instead of a null access, so the failed comparison
// names the label.
std::string TextOf(Harness& h, const char* node) {
    Node* n = h.Find(node);
    auto* t = n ? n->GetComponent<Text>() : nullptr;
    return t ? t->GetText() : "<no label " + std::string(node) + ">";
}

} // namespace

TEST(LanguageScreenTest, EveryLabelFollowsTheDropdownAtOnce) {
    Harness h;
    SystemInfo::SetLanguageOverride(eSystemLanguage::English);
    scenes::AppSettings settings;
    scenes::RegisterScreens(settings);
    h.Load("LanguageSelectionScreen");
    h.Step();
    const auto en = Table("en");
    EXPECT_EQ(TextOf(h, "Title"), en.at("app_title_text"));
    EXPECT_EQ(TextOf(h, "Version"), en.at("version_text") + " " + BC_VERSION);

    auto* dropdown = h.Find("LanguageDropdown")->GetComponent<Dropdown>();
    ASSERT_NE(dropdown, nullptr);
    // Option 0 is the prompt, not a language, so the language values start at 1.
    EXPECT_EQ(dropdown->OptionText(0), en.at("select_language_text"));
    // A std::map iterates by ascending key, so the visits go 1 "ru", 2 "uz", 4 "jp", whatever the
    // order written here.
    for (const auto& [value, lang] : std::map<int, std::string>{{2, "uz"}, {4, "jp"}, {1, "ru"}}) {
        SCOPED_TRACE(lang);
        const auto table = Table(lang);
        dropdown->SetValue(value);
        // The dropdown value doubles as the Language value, so the two numberings have to stay
        // equal.
        EXPECT_EQ(LocalizationManager::Instance()->CurrentLanguage(), static_cast<Language>(value));
        // No Step comes between SetValue and these checks: the labels must change within the call
        // itself.
        EXPECT_EQ(TextOf(h, "Title"), table.at("app_title_text"));
        EXPECT_EQ(TextOf(h, "Tagline"), table.at("app_tagline_text"));
        EXPECT_EQ(TextOf(h, "Label"), table.at("start_btn_text")); // the start button's caption
        EXPECT_EQ(TextOf(h, "Version"), table.at("version_text") + " " + BC_VERSION);
        EXPECT_EQ(dropdown->OptionText(0), table.at("select_language_text"));
        h.Step();
    }
}

// The first visit shows the prompt; coming back to the screen, the caption
// shows the language in use: the one chosen, or the system's when none was.
TEST(LanguageScreenTest, BackOnTheScreenTheDropdownShowsTheLanguageInUse) {
    for (const int chosen : {0, 2, 4}) {
        SCOPED_TRACE(chosen);
        Harness h;
        SystemInfo::SetLanguageOverride(eSystemLanguage::English);
        scenes::AppSettings settings;
        scenes::RegisterScreens(settings);
        h.Load("LanguageSelectionScreen");
        h.Step();
        auto* dropdown = h.Find("LanguageDropdown")->GetComponent<Dropdown>();
        EXPECT_EQ(dropdown->Value(), 0) << "the prompt, at the first visit";
        if (chosen != 0)
            dropdown->SetValue(chosen);
        h.Load("BookSelectionScene");
        h.Step();
        h.Load("LanguageSelectionScreen");
        h.Step(2);
        dropdown = h.Find("LanguageDropdown")->GetComponent<Dropdown>();
        const int inUse = chosen != 0 ? chosen : static_cast<int>(Language::English);
        EXPECT_EQ(dropdown->Value(), inUse);
        EXPECT_EQ(static_cast<int>(LocalizationManager::Instance()->CurrentLanguage()), inUse);
        // Opened and closed again on the same option, nothing changes.
        dropdown->Show();
        dropdown->Hide();
        EXPECT_EQ(dropdown->Value(), inUse);
    }
}
