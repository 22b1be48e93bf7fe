#pragma once
// Shared by the QR reader tests: the app's real screens with a pushed
// camera, camera-like frames carrying codes, and deadline-bound waits for
// the decode worker.

#include "QrEncoder.h"
#include "app/AppManager.h"
#include "engine/core/Node.h"
#include "engine/media/CameraFeed.h"
#include "engine/sys/ThreadPool.h"
#include "engine/testing/Harness.h"
#include "qr/QDispatcher.h"
#include "qr/QRReader.h"
#include "scenes/Screens.h"
#include "support/PoolHold.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qrtest {

// A 1280 x 720 camera picture; with a text, a 300-pixel code of it in the
// middle, turned and mirrored as asked.
inline engine::Texture Frame(const std::string& text = {}, int width = 1280, int height = 720,
                             qrcodes::eQuarterTurn turn = qrcodes::eQuarterTurn::None,
                             qrcodes::eMirror mirror = qrcodes::eMirror::None) {
    engine::Texture frame = qrcodes::QrEncoder::CameraLikeFrame(width, height);
    if (!text.empty()) {
        const int size = std::min(300, std::min(width, height));
        qrcodes::QrEncoder::ComposeRgba(frame, qrcodes::QrEncoder::EncodeRgba(text, size), (width - size) / 2,
                                        (height - size) / 2, turn, mirror);
    }
    return frame;
}

// A book of the sample catalogue, with the given videos.
inline BookItemPtr FoxBook(std::vector<std::string> videos) {
    auto book = std::make_shared<BookItem>();
    book->name = {"Лисёнок Феррис", "Tulkicha Ferris", "Ferris Fox and the Forest of Lanterns",
                  "キツネのフェリス"};
    book->video_ru = std::move(videos);
    return book;
}

inline const std::vector<std::string> kFoxVideos{"fox_forest_01.mp4", "fox_forest_02.mp4",
                                                 "fox_forest_03.mp4"};

// Waits, without stepping frames, until the reader's decoder is free.
inline bool DecoderFreeWithin(const QRReader& reader, double seconds = 30.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (reader.DecoderFlag() != 1) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The app's screens on a fixed-step clock, the camera fed by the test.
class QrScreens {
  public:
    // `base`: the screens' settings, the camera aside.
    explicit QrScreens(engine::HarnessOptions options = {}, scenes::AppSettings base = {})
        : settings(std::move(base)), h(options) {
        QDispatcher::Initialize();
        settings.cameraSource = "pushed";
        scenes::RegisterScreens(settings);
        h.Load("LanguageSelectionScreen");
        h.Step();
    }

    // Opens a screen and steps until its reader has started the camera.
    bool Open(const std::string& screen) {
        h.Load(screen);
        h.Step(); // the load happens at the end of this frame
        return h.StepUntil([this] { return Reader() && Reader()->Feed() && Reader()->Feed()->IsPlaying(); },
                           10);
    }

    QRReader* Reader() const {
        engine::Node* n = h.Find("QRReader");
        return n ? n->GetComponent<QRReader>() : nullptr;
    }

    bool Push(const engine::Texture& frame) {
        return Reader()->Feed()->PushFrame(frame.Width(), frame.Height(), frame.Pixels());
    }

    // Pushes `frame` each frame until a decode of it starts (the decoder free
    // before each push), waits for the worker, then steps once so that its
    // result, if any, is dispatched.
    bool Scan(const engine::Texture& frame, int maxFrames = 120) {
        QRReader* reader = Reader();
        const int before = reader->DecodesStarted();
        for (int i = 0; i < maxFrames && reader->DecodesStarted() == before; ++i) {
            if (!DecoderFreeWithin(*reader))
                return false;
            Push(frame);
            h.Step();
        }
        if (reader->DecodesStarted() == before || !DecoderFreeWithin(*reader))
            return false;
        h.Step();
        return true;
    }

    // Keeps `frame` in view for `seconds` of frame clock, pushing the
    // picture every frame; each decode is waited for, so none is missed.
    // Returns false when the decoder stays busy.
    bool KeepInView(const engine::Texture& frame, double seconds) {
        const double end = h.Rt().Time() + seconds;
        while (h.Rt().Time() < end) {
            if (!DecoderFreeWithin(*Reader()))
                return false;
            Push(frame); // refused while reading is stopped
            h.Step();
        }
        if (!DecoderFreeWithin(*Reader()))
            return false;
        h.Step();
        return true;
    }

    scenes::AppSettings settings;
    engine::Harness h;
};

} // namespace qrtest
