#pragma once
// The frame of the catalogue tests: a content server and a stand-in public
// site on loopback, a wall-clock harness, and the app's first screen whose
// DataDownloader points at them. Tests place files on the device first,
// then Start().

#include "engine/sys/SystemInfo.h"
#include "support/CatalogueFiles.h"
#include "support/DeviceFiles.h"
#include "support/LoopbackContent.h"
#include "support/TestScreens.h"
#include "support/UiText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The book list screen of a catalogue test: a stand-in, or the app's own.
enum class eBookList { Stub, Real };

class CatalogueFixture : public ::testing::Test {
  public:
    static constexpr double kDeadline = 20.0; // seconds; no wait here needs nearly as long

    void SetUp() override {
        ASSERT_TRUE(content.Started());
        ASSERT_TRUE(site.Started());
        site.Write("index.html", "<html>site</html>");
        // The language decides which icon URLs the icon step uses; tests that
        // need another set it before Start().
        engine::SystemInfo::SetLanguageOverride(engine::eSystemLanguage::English);
    }

    ContentAddresses Settings() const {
        return {content.Url("booksData.json"), content.BaseUrl(), site.Url("index.html")};
    }
    // Adds the screens with `settings` and loads the first one.
    void Start(const ContentAddresses& settings, eBookList list = eBookList::Stub,
               std::function<void(BooksManager&)> adjust = {}) {
        AddScreens(h, {.dialogs = true,
                       .content = settings,
                       .realBookList = list == eBookList::Real,
                       .adjustBookList = std::move(adjust)});
        h.Load("LanguageSelectionScreen");
        h.Step();
        dd = DataDownloader::Instance();
        app = AppManager::Instance();
        loc = LocalizationManager::Instance();
        ASSERT_NE(dd, nullptr);
        ASSERT_NE(app, nullptr);
        ASSERT_NE(loc, nullptr);
    }
    void Start() { Start(Settings()); }

    bool RunUntil(const std::function<bool()>& done, double seconds = kDeadline) {
        return h.RunFor(done, seconds);
    }
    // Runs frames for a while, for tests that show that nothing happens.
    void RunIdle(double seconds) {
        h.RunFor([] { return false; }, seconds);
    }

    // A pull-to-refresh's catalogue download: DownloadBooksData(false, true, ...),
    // whose callback answers go to `answers`.
    engine::TaskHandle Pull() {
        auto out = answers;
        return dd->StartTask(dd->DownloadBooksData(false, true, [out](bool ok) { out->push_back(ok); }));
    }
    bool PullAndWait() {
        auto handle = Pull();
        return RunUntil([&] { return handle.IsDone(); });
    }

    // Runs the two-stage probe to its end and gives its status.
    std::optional<std::string> Probe(bool showLoadingScreen = false) {
        auto status = std::make_shared<std::vector<std::string>>();
        auto handle = dd->StartTask(dd->CheckInternetConnection(
            showLoadingScreen, [status](const std::string& s) { status->push_back(s); }));
        if (!RunUntil([&] { return handle.IsDone(); }))
            return std::nullopt;
        EXPECT_EQ(status->size(), 1u) << "the status callback runs exactly once";
        return status->empty() ? std::nullopt : std::optional<std::string>(status->front());
    }

    // The newest box once one with this title key is showing, a frame after
    // it opened (its button row settles in its first frame).
    MessageBox* WaitForBox(const std::string& titleKey, double seconds = kDeadline) {
        if (RunUntil([&] { return NewestBox() && NewestBox()->titleText->GetText() == T(titleKey); },
                     seconds))
            h.Step();
        MessageBox* box = NewestBox();
        return box && box->titleText->GetText() == T(titleKey) ? box : nullptr;
    }
    // Whether an open box shows this title and message keys.
    static bool BoxShows(const MessageBox* box, const std::string& titleKey, const std::string& messageText) {
        return box && box->titleText->GetText() == T(titleKey) && box->messageText->GetText() == messageText;
    }

    // A new run of the app on the same device: the harness (and with it the
    // runtime, every screen and singleton) is made anew over a fresh data
    // folder holding the files of the old one. The caller starts it again.
    void Restart() {
        const engine::TempFolder saved("bc-device-saved");
        std::filesystem::copy(h.DataFolder(), saved.Path(), std::filesystem::copy_options::recursive);
        harness.reset(); // the references below read the new harness once it is made
        harness.emplace(engine::HarnessOptions{.clock = engine::eClockMode::WallClock});
        std::filesystem::copy(saved.Path(), h.DataFolder(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        engine::SystemInfo::SetLanguageOverride(engine::eSystemLanguage::English);
        dd = nullptr;
        app = nullptr;
        loc = nullptr;
    }

    LoopbackContent content;
    LoopbackContent site; // the public probe's stand-in
    std::optional<engine::Harness> harness{std::in_place,
                                           engine::HarnessOptions{.clock = engine::eClockMode::WallClock}};
    engine::Harness& h = *harness;
    DataDownloader* dd = nullptr;
    AppManager* app = nullptr;
    LocalizationManager* loc = nullptr;
    std::shared_ptr<std::vector<bool>> answers = std::make_shared<std::vector<bool>>();
};
