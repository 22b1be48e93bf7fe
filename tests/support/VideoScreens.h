#pragma once
// Screens for the video tests: a first screen like the app's (the
// singletons with the real dialog templates, DataDownloader pointed at the
// given addresses before its creation runs), a plain "BookSelectionScene"
// at build index 1, and the app's own "QRReaderScene" at index 2.
//
// Also: a loopback content server over a fresh folder, books made in code,
// and paths in the device content folder.

#include "ContentServer.h"
#include "app/AppManager.h"
#include "app/LoadingPanel.h"
#include "app/MessageBox.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Node.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/media/QrEncoder.h"
#include "engine/net/NetworkMonitor.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"
#include "scenes/AppSettings.h"
#include "scenes/Dialogs.h"
#include "scenes/Screens.h"
#include "support/DialogScreens.h"

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace videoscreens {

struct Settings {
    std::string downloadURL;
    std::string urlVideoWebPath = "http://127.0.0.1:9/public/files/";
    std::string publicProbeURL;
    std::string cameraSource = "none";
    eInputType inputType = eInputType::Mouse;
};

inline void AddVideoScreens(engine::Harness& h, const Settings& s) {
    h.AddScreen("LanguageSelectionScreen", [s] {
        auto& rt = engine::Runtime::Get();
        auto& dl = AddSingletonsWithDialogs();
        dl.downloadURL = s.downloadURL;
        dl.urlVideoWebPath = s.urlVideoWebPath;
        dl.publicProbeURL = s.publicProbeURL;
        rt.CreateRoot("Canvas");
        rt.CreateRoot("Navigation").AddComponent<AppNavigationManager>().inputType = s.inputType;
    });
    h.AddScreen("BookSelectionScene", [s] {
        auto& rt = engine::Runtime::Get();
        rt.CreateRoot("Canvas");
        rt.CreateRoot("Navigation").AddComponent<AppNavigationManager>().inputType = s.inputType;
    });
    h.AddScreen("QRReaderScene", [s] {
        scenes::AppSettings app;
        app.downloadURL = s.downloadURL;
        app.urlVideoWebPath = s.urlVideoWebPath;
        app.publicProbeURL = s.publicProbeURL;
        app.cameraSource = s.cameraSource;
        app.inputType = s.inputType;
        scenes::BuildQRReaderScene(app);
    });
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

// The full path of `name` in the device content folder, as the app builds it.
inline std::string DevicePath(const std::string& name) {
    return engine::Files::PathJoin(DataDownloader::GetPathBasedOnOS(), name);
}
inline std::string TempPath(const std::string& name) {
    return DevicePath("." + name + ".part");
}

inline std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(gen() & 0xff);
    return out;
}

inline void PutOnDevice(const std::string& name, const std::string& bytes) {
    engine::Files::WriteAllText(DevicePath(name), bytes);
}

inline std::optional<std::string> ReadDevice(const std::string& name) {
    return engine::Files::ReadAllText(DevicePath(name));
}

// Names of the files in the device content folder, dot files included.
inline std::vector<std::string> DeviceFileNames() {
    std::vector<std::string> names;
    const std::string prefix = DevicePath("");
    for (const auto& path : engine::Files::ListFiles(DataDownloader::GetPathBasedOnOS()))
        names.push_back(path.substr(prefix.size()));
    return names;
}

// A still camera picture written into `folder`: a camera-like frame, with
// a QR code of `qrText` when given. Its path is a camera source.
inline std::string WriteCameraPicture(const std::filesystem::path& folder, const std::string& qrText = "") {
    engine::Texture frame = engine::QrEncoder::CameraLikeFrame(640, 480);
    if (!qrText.empty())
        engine::QrEncoder::ComposeRgba(frame, engine::QrEncoder::EncodeRgba(qrText, 300), 170, 90);
    const auto png = engine::ImageCodec::EncodePng(frame);
    const auto path = folder / (qrText.empty() ? "camera.png" : "code.png");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return path.string();
}

// The content server on a free loopback port over a fresh folder; the
// public probe and the catalogue address are files in it.
class LoopbackContent {
  public:
    LoopbackContent() {
        std::random_device rd;
        m_root = std::filesystem::temp_directory_path() /
                 ("bc-served-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_root);
        Write("probe.html", "<html>up</html>");
        Write("booksData.json", "[]");
        contentserver::ServerOptions options;
        options.port = 0;
        options.root = m_root;
        options.log = [this](const std::string& line) {
            std::lock_guard lock(m_logMutex);
            m_log.push_back(line);
        };
        server = std::make_unique<contentserver::ContentServer>(options);
        started = server->Start();
    }
    ~LoopbackContent() {
        server->Stop();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(m_root / name, std::ios::binary) << bytes;
    }
    std::string Url(const std::string& name) const { return server->BaseUrl() + name; }
    // The server's request lines so far: "content-server: GET /public/files/a.mp4 206 12345".
    std::vector<std::string> LogLines() const {
        std::lock_guard lock(m_logMutex);
        return m_log;
    }
    // The answers to GETs of `name`, as (status, body bytes sent), in order.
    std::vector<std::pair<int, std::uint64_t>> Gets(const std::string& name) const {
        std::vector<std::pair<int, std::uint64_t>> out;
        const std::string prefix = "content-server: GET /public/files/" + name + " ";
        for (const std::string& line : LogLines())
            if (line.rfind(prefix, 0) == 0) {
                int status = 0;
                unsigned long long bytes = 0;
                if (std::sscanf(line.c_str() + prefix.size(), "%d %llu", &status, &bytes) == 2)
                    out.emplace_back(status, bytes);
            }
        return out;
    }

    // Settings that reach this server for everything.
    Settings AppSettings(eInputType input = eInputType::Mouse) const {
        Settings s;
        s.downloadURL = Url("booksData.json");
        s.urlVideoWebPath = server->BaseUrl();
        s.publicProbeURL = Url("probe.html");
        s.inputType = input;
        return s;
    }
    const std::filesystem::path& Root() const { return m_root; }

    std::unique_ptr<contentserver::ContentServer> server;
    bool started = false;

  private:
    std::filesystem::path m_root;
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

// An address on loopback where nothing listens: a server started and stopped.
inline std::string ClosedPortUrl(const std::string& name) {
    LoopbackContent gone;
    const std::string url = gone.Url(name);
    gone.server->Stop();
    return url;
}

// Restores the network reachability override when the test ends.
struct ReachabilityOverride {
    explicit ReachabilityOverride(engine::eNetworkReachability r) { engine::NetworkMonitor::SetOverride(r); }
    ~ReachabilityOverride() { engine::NetworkMonitor::SetOverride(std::nullopt); }
    void Set(engine::eNetworkReachability r) { engine::NetworkMonitor::SetOverride(r); }
};

// The newest open message box, or null.
inline MessageBox* NewestBox() {
    auto boxes = OpenBoxes();
    return boxes.empty() ? nullptr : boxes.back()->GetComponent<MessageBox>();
}

inline std::string T(const std::string& key) {
    return LocalizationManager::Instance()->GetLocalizedUIText(key);
}

// Whether a loading panel (plain or with progress) is up under "Canvas".
inline bool LoadingPanelOpen() {
    if (auto* canvas = engine::Runtime::Get().FindNode("Canvas"))
        for (auto& ch : canvas->Children())
            if ((ch->Name() == "LoadingPanel" || ch->Name() == "LoadingPanelWithProgress") &&
                !ch->IsDestroyPending())
                return true;
    return false;
}

} // namespace videoscreens
