#include "qr/QRReader.h"

#include "app/AppManager.h"
#include "engine/core/FrameWake.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/io/Files.h"
#include "engine/media/CameraFeed.h"
#include "engine/media/CameraSource.h"
#include "engine/media/QrDecoder.h"
#include "engine/render/OrthoCamera.h"
#include "engine/render/QuadRenderer.h"
#include "engine/sys/Atomics.h"
#include "engine/sys/Permissions.h"
#include "engine/sys/ThreadPool.h"
#include "localization/LocalizationManager.h"
#include "player/QRVideoManager.h"
#include "qr/QDispatcher.h"
#include "qr/VideoAddress.h"

#include <algorithm>
#include <exception>
#include <vector>

using engine::Log;

struct QRReader::Shared {
    std::atomic<std::int32_t> qrReaderReady{1};
    engine::QrDecoder barcodeReader;
};

QRReader::QRReader() = default;
QRReader::~QRReader() = default;

void QRReader::OnCreate() {
    m_shared = std::make_shared<Shared>();
}

std::int32_t QRReader::DecoderFlag() const {
    return engine::VolatileRead(m_shared->qrReaderReady);
}

void QRReader::OnStart() {
    StartTask(StartRoutine());
}

engine::Task QRReader::StartRoutine() {
    if (quad)
        rend = quad->GetComponent<engine::QuadRenderer>();
    engine::Permissions::RequestUserPermission(engine::kCameraPermission);
    if (engine::Permissions::HasUserAuthorizedPermission(engine::kCameraPermission)) {
        // "none" asks for no camera at all: there is none to have found.
        const auto source = engine::CameraSource::Parse(cameraSource, nullptr);
        if (source && source->kind == engine::eCameraSourceKind::None)
            Log::Info("camera: none asked for, no camera picture");
        else
            Log::Info("webcam found");
        OnWebCamFound();
    } else {
        Log::Info("webcam not found");
        engine::Permissions::RequestUserPermission(engine::kCameraPermission);
    }
    // The code that made the reader open this book plays, once the
    // screen's other parts have started.
    co_await engine::NextFrame();
    if (auto* app = AppManager::Instance(); app && app->PendingQRCode) {
        const std::string code = *app->PendingQRCode;
        app->PendingQRCode.reset();
        // It counts as read here: the page is still in view when its video
        // closes, and must not open the video again.
        m_handledCode = code;
        m_handledCodeSeenAt = engine::Time::Now();
        m_handledCodeIgnoredLogged = false;
        OnQRFound(code);
    }
}

void QRReader::OnWebCamFound() {
    // The decoder was made with the reader and takes no options.
    std::string error;
    auto source = engine::CameraSource::Parse(cameraSource, &error);
    if (!source) {
        Log::Error("Camera source '" + cameraSource + "' not understood: " + error);
        source = engine::CameraSource::NoCamera();
    }
    camTexture =
        std::make_unique<engine::CameraFeed>(*source, engine::Screen::Width(), engine::Screen::Height());
    StartReadingFromCamera();
}

void QRReader::SetDetailPanelOpen(bool open) {
    m_detailPanelOpen = open;
}

void QRReader::StartReadingFromCamera() {
    if (!camTexture)
        return;
    if (m_detailPanelOpen) {
        Log::Info("Reading stays stopped: the book detail panel is open");
        return;
    }
    // Pacing starts now, and a handled code must be gone for a while of
    // reading, not of the time reading was stopped.
    const double now = engine::Time::Now();
    nextReadTime = std::max(nextReadTime, static_cast<float>(now));
    m_handledCodeSeenAt = now;
    if (rend) {
        rend->material.mainTexture = camTexture->Texture();
        rend->material.mainTexture->filterMode = engine::eFilterMode::Bilinear;
    }
    camTexture->Play();
    camSizeSetupFinished = false;
}

void QRReader::StopReadingFromCamera() {
    if (camTexture)
        camTexture->Stop();
}

void QRReader::OnUpdate() {
    if (!camTexture || !camTexture->IsPlaying())
        return;
    // The pacing is a timer of the frame loop: a frame comes when the next
    // decode is due, also while the camera shows a still picture. While a
    // decode is in flight the frame comes with its end (the worker wakes
    // the loop), and once one is due, a camera's or a video's next picture
    // wakes the loop itself: no frame is asked for at every display
    // refresh meanwhile. A still picture's repeats come only in frames
    // asked for, so for those the frames keep coming.
    const auto kind = camTexture->Source().kind;
    const bool picturesWake =
        kind == engine::eCameraSourceKind::Device || kind == engine::eCameraSourceKind::VideoFile;
    if (engine::VolatileRead(m_shared->qrReaderReady) == 1 &&
        (!picturesWake || engine::Time::Now() < static_cast<double>(nextReadTime)))
        engine::Runtime::Get().RequestFrameAt(nextReadTime);
    if (!camSizeSetupFinished)
        TrySetupCameraSize();
    if (camTexture->DidUpdateThisFrame())
        ReadQRCode();
}

void QRReader::TrySetupCameraSize() {
    if (camTexture->Width() < 100)
        return;
    rotationVector.z = static_cast<float>(-camTexture->VideoRotationAngle());
    const float o2 =
        2.0f * (engine::OrthoCamera::Main() ? engine::OrthoCamera::Main()->orthographicSize : 5.0f);
    float y = (o2 * static_cast<float>(camTexture->Height())) / static_cast<float>(camTexture->Width());
    if (camTexture->VideoVerticallyMirrored())
        y *= -1.0f;
    if (quad) {
        quad->transform.rotationDegrees = rotationVector.z;
        quad->transform.scale = {o2, y, 1.0f};
    }
    camSizeSetupFinished = true;
}

void QRReader::ReadQRCode() {
    if (!(engine::Time::Now() > static_cast<double>(nextReadTime)))
        return;
    if (engine::CompareExchange(m_shared->qrReaderReady, 0, 1) != 1)
        return; // a decode is in flight
    if (engine::VolatileRead(m_shared->qrReaderReady) == 1) {
        Log::Error("This shouldn't be 1 at this point.");
        return;
    }
    // The next decode a period after this one: time that passed without a
    // new camera frame, or with a decode in flight, is never made up for
    // with decodes back to back.
    nextReadTime = static_cast<float>(engine::Time::Now()) + period;
    try {
        // A picture that did not change since the last decode (a still
        // picture as the camera) is handed over again as it is: the worker
        // only reads it. The feed counts the pictures it took in (a page
        // that shows the camera's preview itself leaves its texture as it is).
        const engine::TexturePtr picture = camTexture->Texture();
        if (!m_decodedPixels || !picture || picture != m_decodedTexture ||
            camTexture->PicturesCopied() != m_decodedPicture) {
            auto copy = std::make_shared<std::vector<std::uint8_t>>();
            camTexture->GetPixels32(*copy);
            m_decodedPixels = std::move(copy);
            m_decodedTexture = picture;
            m_decodedPicture = camTexture->PicturesCopied();
        }
        std::shared_ptr<const std::vector<std::uint8_t>> pixels = m_decodedPixels;
        const int w = camTexture->Width();
        const int h = camTexture->Height();
        const bool queued = engine::ThreadPool::Default().QueueUserWorkItem(
            [shared = m_shared, pixels, w, h, reader = engine::Ref<QRReader>(this)]() mutable {
                try {
                    std::string error;
                    std::optional<std::string> text = shared->barcodeReader.Decode(*pixels, w, h, &error);
                    if (!text && !error.empty())
                        Log::Warning(error);
                    // Every outcome goes back, a frame without a code too: the
                    // reader learns from them when a handled code has left the view.
                    QDispatcher::RunOnMainThread([reader = std::move(reader), text = std::move(text)] {
                        QRReader* r = reader.Get();
                        if (!r)
                            return; // the screen is gone
                        if (!r->camTexture || !r->camTexture->IsPlaying()) {
                            if (text)
                                Log::Info("QR result dropped: reading is stopped");
                            return;
                        }
                        r->OnDecoded(text);
                    });
                } catch (const std::exception& e) {
                    Log::Warning(std::string("QR decode failed: ") + e.what());
                } catch (...) {
                    Log::Warning("QR decode failed");
                }
                // Last: the decoder is free for the next frame, which comes
                // now (with the result, and to plan the next decode).
                engine::VolatileWrite(shared->qrReaderReady, 1);
                engine::FrameWake::Post();
            });
        if (!queued) {
            Log::Warning("Could not hand the camera frame to a worker: the thread pool refused it");
            engine::VolatileWrite(m_shared->qrReaderReady, 1);
            return;
        }
        ++m_decodesStarted;
    } catch (const std::exception& e) {
        Log::Warning(std::string("Could not hand the camera frame to a worker: ") + e.what());
        engine::VolatileWrite(m_shared->qrReaderReady, 1);
    }
}

void QRReader::OnDecoded(const std::optional<std::string>& text) {
    const double now = engine::Time::Now();
    if (m_handledCode && text == m_handledCode) {
        m_handledCodeSeenAt = now;
        if (!m_handledCodeIgnoredLogged) {
            m_handledCodeIgnoredLogged = true;
            Log::Info("QR code still in view, already handled: " + *text);
        }
        return;
    }
    if (!text) {
        if (m_handledCode && now - m_handledCodeSeenAt >= kHandledCodeAbsence)
            m_handledCode.reset();
        return;
    }
    m_handledCode = *text;
    m_handledCodeSeenAt = now;
    m_handledCodeIgnoredLogged = false;
    scanResult = *text;
    OnQRFound(*text);
}

void QRReader::OnQRFound(const std::string& text) {
    Log::Info("QR code read: " + text);
    StopReadingFromCamera();
    // An address of the app's own site stands for the video it names; any
    // other address names nothing here and is never opened.
    std::string qrCode = text;
    if (VideoAddress::IsAddress(text)) {
        if (auto name = VideoAddress::VideoName(text, siteOrigins)) {
            qrCode = std::move(*name);
            Log::Info("The code is an address of this app naming the video " + qrCode);
        } else {
            Log::Info("The code is an address that names no video of this app");
            qrCode.clear();
        }
    }
    std::vector<std::string> videos;
    if (auto* app = AppManager::Instance(); app && app->CurrentBook)
        videos = app->CurrentBook->GetVideoURLs();
    // A name that is not a plain file name can be neither downloaded nor
    // streamed: it is no playable video of the book.
    if (!videos.empty() && std::find(videos.begin(), videos.end(), qrCode) != videos.end() &&
        engine::Files::IsPlainFileName(qrCode)) {
        if (videoManager)
            videoManager->OnQRCodeFound(qrCode);
        return;
    }
    if (auto* app = AppManager::Instance()) {
        engine::Ref<QRReader> self(this);
        auto resume = [self] {
            if (self)
                self->StartTask(self->ResetDelayed());
        };
        // A code of another listed book: offer to open that book and play it.
        if (BookItemPtr other = qrCode.empty() ? nullptr : BookOfCode(qrCode)) {
            auto* loc = LocalizationManager::Instance();
            const std::string title =
                loc ? loc->GetLocalizedBookData(other->BookID(), "book_title") : other->BookID();
            Log::Info("The code belongs to the book " + other->BookID());
            app->ShowMessageBox(
                "other_book_title_text", "qr_code_other_book_text", title, resume, "ok",
                [other, text] {
                    if (auto* a = AppManager::Instance()) {
                        a->CurrentBook = other;
                        // The text as read: the code still in view is this one.
                        a->PendingQRCode = text;
                        engine::Screens::Load("QRReaderScene");
                    }
                },
                "open_book_text");
            return;
        }
        app->ShowMessageBox("error_text", "qr_code_not_valid_text", "", resume, "ok");
    }
}

BookItemPtr QRReader::BookOfCode(const std::string& qrCode) const {
    auto* app = AppManager::Instance();
    if (!app)
        return nullptr;
    auto* loc = LocalizationManager::Instance();
    const bool japanese = loc && loc->CurrentLanguage() == Language::Japanese;
    for (const BookItemPtr& book : app->ListedBooks) {
        if (!book || (app->CurrentBook && book->BookID() == app->CurrentBook->BookID()))
            continue;
        if (japanese && !book->IsJapanese())
            continue; // the list does not show it in Japanese
        const auto videos = book->GetVideoURLs();
        if (std::find(videos.begin(), videos.end(), qrCode) != videos.end())
            return book;
    }
    return nullptr;
}

void QRReader::ResetQRResult() {
    StartTask(ResetDelayed());
}

engine::Task QRReader::ResetDelayed() {
    co_await engine::WaitForSeconds(0.2);
    StartReadingFromCamera();
    scanResult.reset();
}

void QRReader::OnDestroy() {
    // The feed stops and releases its pipeline with the reader.
    if (camTexture)
        camTexture->Stop();
    camTexture.reset();
}
