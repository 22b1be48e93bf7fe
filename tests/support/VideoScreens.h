#pragma once
// For the video tests: the screens with the app's own "QRReaderScene" over
// the loopback content server, books made in code, entering the QR reader
// screen with one, camera pictures, bytes to serve, and the network's
// reachability set for a test.

#include "QrEncoder.h"
#include "app/AppManager.h"
#include "engine/io/ImageCodec.h"
#include "engine/net/NetworkMonitor.h"
#include "support/DeviceFiles.h"
#include "support/LoopbackContent.h"
#include "support/TestScreens.h"
#include "support/UiText.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace videoscreens {

// The screens of a video test: the first screen with the real dialogs, a
// stand-in book list and the app's own QR reader screen, without a camera
// and with no content server to reach (a port nothing listens on).
inline ScreenOptions VideoScreenOptions() {
    return {.dialogs = true,
            .content = ContentAddresses{"", "http://127.0.0.1:9/public/files/", ""},
            .realQrReader = true};
}

// The same, reaching `content` for everything: the catalogue, the videos
// and the public probe (see ServeAppFiles).
inline ScreenOptions VideoScreenOptions(const LoopbackContent& content,
                                        eInputType input = eInputType::Mouse) {
    ScreenOptions o = VideoScreenOptions();
    o.input = input;
    o.content = ContentAddresses{content.Url("booksData.json"), content.BaseUrl(), content.Url("probe.html")};
    return o;
}

// What every video test's server holds: the public probe's page and an
// empty catalogue.
inline void ServeAppFiles(const LoopbackContent& content) {
    content.Write("probe.html", "<html>up</html>");
    content.Write("booksData.json", "[]");
}

// A book record; a Japanese title makes it a four-track book.
inline BookItemPtr MakeBook(const std::string& title, std::vector<std::string> videos, bool japanese) {
    auto book = std::make_shared<BookItem>();
    book->name = {title + " (ru)", title + " (uz)", title, japanese ? title + " (jp)" : ""};
    book->subname = {"sub", "sub", "sub", japanese ? "sub" : ""};
    book->description = {"text", "text", "text", japanese ? "text" : ""};
    book->video_ru = std::move(videos);
    return book;
}

// The first screen, then the QR reader screen for `book`, up to the end
// of its first frame (its objects' before-first-frame steps have run).
inline void EnterQRReader(engine::Harness& h, const BookItemPtr& book) {
    h.Load("LanguageSelectionScreen");
    h.Step();
    AppManager::Instance()->CurrentBook = book;
    h.Load("QRReaderScene");
    h.Step(2);
}

inline std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(gen() & 0xff);
    return out;
}

// A still camera picture written into `folder`: a camera-like frame, with
// a QR code of `qrText` when given. Its path is a camera source.
inline std::string WriteCameraPicture(const std::filesystem::path& folder, const std::string& qrText = "") {
    engine::Texture frame = qrcodes::QrEncoder::CameraLikeFrame(640, 480);
    if (!qrText.empty())
        qrcodes::QrEncoder::ComposeRgba(frame, qrcodes::QrEncoder::EncodeRgba(qrText, 300), 170, 90);
    const auto png = engine::ImageCodec::EncodePng(frame);
    const auto path = folder / (qrText.empty() ? "camera.png" : "code.png");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return path.string();
}

// Restores the network reachability override when the test ends.
struct ReachabilityOverride {
    explicit ReachabilityOverride(engine::eNetworkReachability r) { engine::NetworkMonitor::SetOverride(r); }
    ~ReachabilityOverride() { engine::NetworkMonitor::SetOverride(std::nullopt); }
    void Set(engine::eNetworkReachability r) { engine::NetworkMonitor::SetOverride(r); }
};

} // namespace videoscreens
