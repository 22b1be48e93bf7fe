#pragma once
// Video downloads against the loopback content server, on the app's QR
// reader screen (whose detail panel holds the download-all control), with
// the reachability set by the test and every VideoFinishedDownloading
// recorded together with the progress panel's file line at that moment.

#include "support/VideoScreens.h"

#include "engine/core/Log.h"
#include "player/QRVideoManager.h"
#include "screens/BookInfoManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace downloadtest {

using namespace videoscreens;

class DownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(content.Started());
        ServeAppFiles(content);
        m_listener = DataDownloader::VideoFinishedDownloading.AddListener([this](const std::string& name) {
            events.push_back(name);
            auto* app = AppManager::Instance();
            lines.push_back(app && app->panel && app->panel->loadingText ? app->panel->loadingText->GetText()
                                                                         : std::string("(no panel)"));
        });
    }
    void TearDown() override { DataDownloader::VideoFinishedDownloading.RemoveListener(m_listener); }

    // Serves `name` with `bytes` and remembers them.
    std::string Serve(const std::string& name, std::size_t size) {
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(std::hash<std::string>{}(name)));
        content.Write(name, bytes);
        return bytes;
    }

    void Enter(const BookItemPtr& book) {
        AddScreens(h, settings ? *settings : VideoScreenOptions(content));
        EnterQRReader(h, book);
        // Retries after short pauses, so that tests of cut transfers stay quick.
        Downloader().videoRetryPauses = retryPauses;
    }

    DataDownloader& Downloader() const { return *DataDownloader::Instance(); }
    QRVideoManager& Videos() const { return *h.Find("QRVideoManager")->GetComponent<QRVideoManager>(); }
    BookInfoManager& Info() const { return *h.Find("BookInfoManager")->GetComponent<BookInfoManager>(); }
    bool DownloadAllShown() const { return Info().btnShadow->ActiveSelf() && Info().btnImage->ActiveSelf(); }
    bool ProgressPanelOpen() const {
        if (auto* canvas = h.Find("Canvas"))
            for (auto& ch : canvas->Children())
                if (ch->Name() == "LoadingPanelWithProgress" && !ch->IsDestroyPending())
                    return true;
        return false;
    }

    // Runs frames until a batch that was asked for has shown its progress
    // panel and closed it again; false on the deadline. Every message box
    // seen on the way is noted in `boxesSeen` with its message text.
    bool RunBatch(double seconds = 20.0) {
        bool opened = false;
        return h.RunFor(
            [&] {
                NoteBoxes();
                opened |= ProgressPanelOpen();
                return opened && !ProgressPanelOpen();
            },
            seconds);
    }

    // Runs frames for `seconds`, noting every message box that shows.
    void NoteBoxesFor(double seconds) {
        h.RunFor(
            [&] {
                NoteBoxes();
                return false;
            },
            seconds);
    }

    void NoteBoxes() {
        for (engine::Node* n : OpenBoxes()) {
            bool known = false;
            for (auto& r : m_seenBoxes)
                known |= r.Get() == n;
            if (!known) {
                m_seenBoxes.emplace_back(n);
                boxesSeen.push_back(n->GetComponent<MessageBox>()->messageText->GetText());
            }
        }
    }

    // Presses a message box's first or second button.
    void Press(MessageBox& box, int button) {
        h.Click(button == 1 ? box.buttonOne->GetNode() : box.buttonTwo->GetNode());
    }

    LoopbackContent content;
    std::optional<ScreenOptions> settings;
    engine::Harness h{engine::HarnessOptions{.clock = engine::eClockMode::WallClock}};
    ReachabilityOverride network{engine::eNetworkReachability::ReachableViaLocalAreaNetwork};
    std::vector<std::string> events;
    std::vector<std::string> lines; // the progress panel's file line at each event
    std::vector<std::string> boxesSeen;
    std::vector<double> retryPauses{0.05, 0.1, 0.2};

  private:
    engine::ListenerId m_listener{};
    std::vector<engine::Ref<engine::Node>> m_seenBoxes;
};

} // namespace downloadtest
