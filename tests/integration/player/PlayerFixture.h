#pragma once
// The QR reader screen as the app builds it, on a wall-clock harness, with
// every player's sound captured. The camera looks at a still picture, so
// that reading from it can be seen to stop and start.

#include "support/VideoScreens.h"

#include "engine/core/Log.h"
#include "engine/media/AudioCapture.h"
#include "engine/media/AudioOutput.h"
#include "engine/media/AudioSource.h"
#include "engine/media/CameraFeed.h"
#include "engine/media/VideoPlayer.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiSystem.h"
#include "player/QRVideoManager.h"
#include "qr/QRReader.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace playertest {

using namespace videoscreens;

using testmedia::kTrackTones;
using testmedia::Media;
using testmedia::NoPipelinesWithin;

class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(NoPipelinesWithin(10.0)) << "an earlier test left a pipeline behind";
        capture = std::make_shared<engine::AudioCapture>();
        engine::AudioOutput::SetCapture(capture);
    }
    void TearDown() override { engine::AudioOutput::SetCapture(nullptr); }

    // A camera picture: a plain camera-like frame, or one showing a QR code.
    std::string CameraPicture(const std::string& qrText = "") {
        return WriteCameraPicture(temp.Path(), qrText);
    }

    // Registers the screens and opens the QR reader screen for `book`.
    void Enter(const BookItemPtr& book, ScreenOptions s = VideoScreenOptions()) {
        if (s.cameraSource == "none")
            s.cameraSource = CameraPicture();
        AddScreens(h, s);
        EnterQRReader(h, book);
        ASSERT_NE(Videos(), nullptr);
    }

    QRVideoManager* Videos() const {
        auto* n = h.Find("QRVideoManager");
        return n ? n->GetComponent<QRVideoManager>() : nullptr;
    }
    QRReader* Reader() const {
        auto* n = h.Find("QRReader");
        return n ? n->GetComponent<QRReader>() : nullptr;
    }
    engine::VideoPlayer* Player() const { return Videos() ? Videos()->Player() : nullptr; }
    bool CameraReading() const { return Reader() && Reader()->Feed() && Reader()->Feed()->IsPlaying(); }

    bool RunFor(const std::function<bool()>& done, double seconds) { return h.RunFor(done, seconds); }
    void RunFrames(double seconds) {
        h.RunFor([] { return false; }, seconds);
    }
    // Until the controller made the video play (its ready step ran).
    bool WaitUntilPlaying(double seconds = 10.0) {
        return RunFor(
            [&] {
                auto* p = Player();
                return p && p->IsPrepared() && p->IsPlaying() &&
                       h.Log().Has(engine::eLogLevel::Info, "Done Preparing Video");
            },
            seconds);
    }

    // The video panel's controls, as the screen setup names them.
    engine::Node* VideoPanel() const { return h.Find("VideoPanel"); }
    engine::Slider* ProgressSlider() const {
        auto* panel = VideoPanel();
        auto* controls = panel ? panel->FindChild("Controls") : nullptr;
        auto* n = controls ? controls->FindChild("Progress") : nullptr;
        return n ? n->GetComponent<engine::Slider>() : nullptr;
    }
    engine::Toggle* PlayPause() const {
        auto* panel = VideoPanel();
        auto* controls = panel ? panel->FindChild("Controls") : nullptr;
        auto* n = controls ? controls->FindChild("PlayPause") : nullptr;
        return n ? n->GetComponent<engine::Toggle>() : nullptr;
    }
    engine::Animator* SlideIn() const {
        auto* panel = VideoPanel();
        auto* controls = panel ? panel->FindChild("Controls") : nullptr;
        return controls ? controls->GetComponent<engine::Animator>() : nullptr;
    }
    engine::Node* ResetNode() const { return VideoPanel() ? VideoPanel()->FindChild("Reset") : nullptr; }
    engine::Node* CloseNode() const { return VideoPanel() ? VideoPanel()->FindChild("Close") : nullptr; }

    engine::Harness h{engine::HarnessOptions{.clock = engine::eClockMode::WallClock}};
    std::shared_ptr<engine::AudioCapture> capture;
    engine::TempFolder temp{"bc-camera"};
};

} // namespace playertest
