// The app started on an address that names a video, as a phone opens a
// printed code: past the language screen, in the remembered language or the
// reader's own, to the video's book where the video plays; Back closes it
// onto the book's QR screen. An address naming no listed video, or of
// another site, shows the book list.

#include "app/AddressStart.h"
#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Node.h"
#include "engine/io/Files.h"
#include "engine/testing/Harness.h"
#include "localization/LanguageSetting.h"
#include "localization/LocalizationManager.h"
#include "player/QRVideoManager.h"
#include "qr/QDispatcher.h"
#include "scenes/Screens.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using namespace engine;

namespace {

constexpr const char* kSite = "https://books.example.org";
constexpr const char* kVideo = "stars_over_samarkand_02.mp4"; // of a preloaded book

struct Started {
    Harness h{HarnessOptions{.clock = eClockMode::FixedStep}};

    Started(const std::string& address, std::vector<std::string> languages,
            std::optional<Language> remembered = std::nullopt) {
        std::filesystem::copy_file(std::string(BC_TEST_MEDIA_DIR) + "/tracks3.mp4", h.DataFolder() / kVideo);
        if (remembered)
            EXPECT_TRUE(LanguageSetting::Write(*remembered));
        QDispatcher::Initialize();
        scenes::AppSettings settings;
        settings.cameraSource = "none";
        settings.siteOrigins = {kSite};
        settings.startAddress = address;
        settings.preferredLanguages = std::move(languages);
        scenes::RegisterScreens(settings);
        h.Load("LanguageSelectionScreen");
        h.Step();
    }
    ~Started() {
        h.Load("BookSelectionScene");
        h.Step(2);
        EXPECT_TRUE(testmedia::NoPipelinesWithin(20.0));
    }
    QRVideoManager* Videos() {
        Node* n = h.Find("QRVideoManager");
        return n ? n->GetComponent<QRVideoManager>() : nullptr;
    }
    Language Current() { return LocalizationManager::Instance()->CurrentLanguage(); }
};

TEST(AddressStart, TheLanguageIsTheRememberedOneElseTheReadersFirstKnownElseEnglish) {
    struct Case {
        std::optional<Language> remembered;
        std::vector<std::string> tags;
        Language expected;
    };
    const Case cases[] = {
        {std::nullopt, {"uz-UZ", "ru"}, Language::Uzbek},
        {std::nullopt, {"de-DE", "ja-JP", "ru"}, Language::Japanese}, // the first the app speaks
        {std::nullopt, {"RU_ru.UTF-8"}, Language::Russian},
        {std::nullopt, {"en-GB"}, Language::English},
        {std::nullopt, {"de-DE", "fr"}, Language::English}, // none the app speaks
        {std::nullopt, {}, Language::English},
        {Language::Russian, {"ja-JP"}, Language::Russian}, // the reader's own choice wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags.empty() ? "(none)" : c.tags.front());
        EXPECT_EQ(AddressStart::StartLanguage(c.remembered, c.tags), c.expected);
    }
}

TEST(AddressStart, AnAddressOfAListedVideoPlaysItInItsBookAndBackShowsTheBook) {
    struct Case {
        std::vector<std::string> languages;
        std::optional<Language> remembered;
        Language expected;
    };
    const Case cases[] = {
        {{"uz-UZ"}, std::nullopt, Language::Uzbek},
        {{"de-DE"}, std::nullopt, Language::English},
        {{"ja-JP"}, Language::Russian, Language::Russian},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.front());
        Started s(std::string(kSite) + "/?v=stars_over_samarkand%5F02.mp4", c.languages, c.remembered);
        Harness& h = s.h;
        ASSERT_TRUE(h.StepUntil([&] { return s.Videos() && s.Videos()->Player(); }, 600));
        EXPECT_EQ(Screens::ActiveName(), "QRReaderScene");
        ASSERT_TRUE(AppManager::Instance()->CurrentBook);
        EXPECT_EQ(AppManager::Instance()->CurrentBook->BookID(), "Stars over Samarkand");
        EXPECT_EQ(s.Current(), c.expected);
        EXPECT_EQ(s.Videos()->VideoURL(), Files::PathJoin(DataDownloader::GetPathBasedOnOS(), kVideo));
        // A language the reader did not choose is not remembered.
        EXPECT_EQ(LanguageSetting::Read(), c.remembered);

        // Back closes the video onto the book's QR screen.
        h.KeyPress(eKey::Escape);
        h.Step(2);
        EXPECT_FALSE(s.Videos()->IsVideoOpen());
        EXPECT_EQ(Screens::ActiveName(), "QRReaderScene");
        EXPECT_NE(h.Find("QRPanel"), nullptr);
        EXPECT_EQ(h.Find("AddressStart"), nullptr); // done
    }
}

TEST(AddressStart, AnAddressNamingNoListedVideoOrOfAnotherSiteShowsTheBookList) {
    const std::string cases[] = {
        std::string(kSite) + "/?v=no_such_video.mp4",
        std::string(kSite) + "/?v=..%2Fstars_over_samarkand_02.mp4",
        std::string("https://evil.example/?v=") + kVideo,
    };
    for (const std::string& address : cases) {
        SCOPED_TRACE(address);
        Started s(address, {"ru-RU"});
        Harness& h = s.h;
        ASSERT_TRUE(h.StepUntil([&] { return h.Find("AddressStart") == nullptr; }, 600));
        EXPECT_EQ(Screens::ActiveName(), "BookSelectionScene");
        EXPECT_EQ(s.Current(), Language::Russian);
        h.Step(30);
        EXPECT_EQ(Screens::ActiveName(), "BookSelectionScene");
        EXPECT_EQ(s.Videos(), nullptr);
    }
}

// Going back to the language screen later does not follow the address again.
TEST(AddressStart, TheAddressIsFollowedOnceARun) {
    Started s(std::string(kSite) + "/?v=" + kVideo, {"en"});
    Harness& h = s.h;
    ASSERT_TRUE(h.StepUntil([&] { return s.Videos() && s.Videos()->Player(); }, 600));
    h.Load("LanguageSelectionScreen");
    h.Step(120);
    EXPECT_EQ(Screens::ActiveName(), "LanguageSelectionScreen");
}

} // namespace
