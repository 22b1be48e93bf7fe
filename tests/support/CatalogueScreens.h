#pragma once
// Catalogue tests: the app's first screen with its DataDownloader pointed at
// test servers before its creation step runs, the real book list screen (or
// a stub), a content server on loopback over a temporary folder, and the
// catalogues and icons the tests serve or place on the device.
//
//   CatalogueServer content;                      // serves content.Root()
//   content.Write("booksData.json", CatalogueJson({...}));
//   Harness h({.clock = eClockMode::WallClock});
//   AddCatalogueScreens(h, {content.Url("booksData.json"), content.BaseUrl(), site.Url("index.html")});
//   h.Load("LanguageSelectionScreen");

#include "ContentServer.h"
#include "app/AppManager.h"
#include "app/LoadingPanel.h"
#include "app/MessageBox.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Node.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "scenes/AppSettings.h"
#include "scenes/Dialogs.h"
#include "scenes/Screens.h"
#include "screens/BooksManager.h"
#include "support/AppScreens.h"
#include "support/DialogScreens.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

// Where the DataDownloader looks for its content.
struct CatalogueSettings {
    std::string downloadURL;
    std::string urlVideoWebPath;
    std::string publicProbeURL;
};

enum class eBookList {
    Stub, // a "Canvas" and an AppNavigationManager
    Real, // scenes::BuildBookSelectionScene
};

// "LanguageSelectionScreen" (AppManager with the real dialog templates,
// LocalizationManager, DataDownloader set from `settings`, "Canvas"),
// "BookSelectionScene" (real or stub; `adjust` may change the real screen's
// BooksManager before its creation, e.g. its preloaded books) and a stub
// "QRReaderScene".
inline void AddCatalogueScreens(engine::Harness& h, const CatalogueSettings& settings,
                                eBookList list = eBookList::Stub,
                                std::function<void(BooksManager&)> adjust = {}) {
    auto plain = [] {
        auto& rt = engine::Runtime::Get();
        rt.CreateRoot("Canvas");
        rt.CreateRoot("Navigation").AddComponent<AppNavigationManager>();
    };
    h.AddScreen("LanguageSelectionScreen", [plain, settings] {
        auto& downloader = AddSingletonsWithDialogs();
        downloader.downloadURL = settings.downloadURL;
        downloader.urlVideoWebPath = settings.urlVideoWebPath;
        downloader.publicProbeURL = settings.publicProbeURL;
        plain();
    });
    if (list == eBookList::Real) {
        h.AddScreen("BookSelectionScene", [settings, adjust] {
            scenes::AppSettings s;
            s.downloadURL = settings.downloadURL;
            s.urlVideoWebPath = settings.urlVideoWebPath;
            s.publicProbeURL = settings.publicProbeURL;
            scenes::BuildBookSelectionScene(s);
            if (adjust)
                if (auto* node = engine::Runtime::Get().FindNode("BooksManager"))
                    adjust(*node->GetComponent<BooksManager>());
        });
    } else {
        h.AddScreen("BookSelectionScene", plain);
    }
    h.AddScreen("QRReaderScene", plain);
}

// The content server on a free loopback port over a fresh temporary folder.
// Its log lines are kept (Lines()), not printed.
class CatalogueServer {
  public:
    CatalogueServer() {
        std::random_device rd;
        m_root = std::filesystem::temp_directory_path() /
                 ("bc-content-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_root);
        m_server = std::make_unique<contentserver::ContentServer>(contentserver::ServerOptions{
            .port = 0, .root = m_root, .log = [this](const std::string& line) {
                std::lock_guard lock(m_linesMutex);
                m_lines.push_back(line);
            }});
        m_started = m_server->Start();
    }
    // "content-server: GET /public/files/booksData.json 304 0", one per request so far.
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_linesMutex);
        return m_lines;
    }
    ~CatalogueServer() {
        m_server->Stop();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    CatalogueServer(const CatalogueServer&) = delete;
    CatalogueServer& operator=(const CatalogueServer&) = delete;

    bool Started() const { return m_started; }
    contentserver::ContentServer* operator->() { return m_server.get(); }
    const std::filesystem::path& Root() const { return m_root; }
    std::string BaseUrl() const { return m_server->BaseUrl(); }
    std::string Url(const std::string& name) const { return m_server->BaseUrl() + name; }

    void Write(const std::string& name, const std::string& bytes) const {
        auto p = m_root / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        Write(name, std::string(bytes.begin(), bytes.end()));
    }

  private:
    std::filesystem::path m_root;
    mutable std::mutex m_linesMutex;
    std::vector<std::string> m_lines;
    std::unique_ptr<contentserver::ContentServer> m_server;
    bool m_started = false;
};

// A loopback URL on a port that nothing listens on (it was free a moment ago).
inline std::string DeadUrl() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0)
        ::close(fd);
    return "http://127.0.0.1:" + std::to_string(port) + "/";
}

// One book of a test catalogue. The Japanese icon is the Russian one unless given.
struct TestBook {
    std::string id; // the English title
    std::string iconUrl;
    std::string jp = "日本語の題";
    std::vector<std::string> videos = {};
    std::string jpIconUrl = {};
    std::string ru = {};
};

inline nlohmann::json BookObject(const TestBook& b) {
    const std::string ru = b.ru.empty() ? "ru " + b.id : b.ru;
    auto four = [](const std::string& r, const std::string& u, const std::string& e, const std::string& j) {
        return nlohmann::json{{"ru", r}, {"uz", u}, {"en", e}, {"jp", j}};
    };
    const std::string jpIcon = b.jpIconUrl.empty() ? b.iconUrl : b.jpIconUrl;
    return nlohmann::json{
        {"name", four(ru, "uz " + b.id, b.id, b.jp)},
        {"subname", four("sub ru", "sub uz", "sub en", b.jp.empty() ? "" : "sub jp")},
        {"description", four("desc ru", "desc uz", "desc en", b.jp.empty() ? "" : "desc jp")},
        {"logo", four(b.iconUrl, b.iconUrl, b.iconUrl, jpIcon)},
        {"video_ru", b.videos},
    };
}

// A catalogue file: a JSON array of book objects.
inline std::string CatalogueJson(const std::vector<TestBook>& books) {
    nlohmann::json arr = nlohmann::json::array();
    for (const TestBook& b : books)
        arr.push_back(BookObject(b));
    return arr.dump(2);
}

// A picture whose pixels depend on `seed`; `noise` makes it hard to compress.
inline engine::Texture IconPicture(int w, int h, unsigned seed, bool noise = false) {
    engine::Texture t(w, h);
    auto& px = t.MutablePixels();
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                           static_cast<std::size_t>(x)) *
                          4];
            if (noise) {
                const auto r = rng();
                p[0] = static_cast<std::uint8_t>(r);
                p[1] = static_cast<std::uint8_t>(r >> 8);
                p[2] = static_cast<std::uint8_t>(r >> 16);
            } else {
                p[0] = static_cast<std::uint8_t>(x * 4 + seed * 40);
                p[1] = static_cast<std::uint8_t>(y * 4);
                p[2] = static_cast<std::uint8_t>(seed * 70);
            }
            p[3] = 255;
        }
    return t;
}

inline std::vector<std::uint8_t> PngIcon(int w, int h, unsigned seed) {
    return engine::ImageCodec::EncodePng(IconPicture(w, h, seed));
}
inline std::vector<std::uint8_t> JpegIcon(int w, int h, unsigned seed, bool noise = false, int quality = 75) {
    return engine::ImageCodec::EncodeJpeg(IconPicture(w, h, seed, noise), quality);
}

// Files in the device content folder.
inline void WriteDeviceFile(const engine::Harness& h, const std::string& name, const std::string& bytes) {
    std::ofstream(h.DataFolder() / name, std::ios::binary) << bytes;
}
inline void WriteDeviceFile(const engine::Harness& h, const std::string& name,
                            const std::vector<std::uint8_t>& bytes) {
    WriteDeviceFile(h, name, std::string(bytes.begin(), bytes.end()));
}
inline std::optional<std::string> ReadDeviceFile(const engine::Harness& h, const std::string& name) {
    return engine::Files::ReadAllText((h.DataFolder() / name).string());
}
// Names of the regular files in the device content folder, sorted.
inline std::vector<std::string> DeviceFileNames(const engine::Harness& h) {
    std::vector<std::string> out;
    for (const auto& p : engine::Files::ListFiles(h.DataFolder().string()))
        out.push_back(std::filesystem::path(p).filename().string());
    return out;
}

// The newest message box, or nullptr when it is gone.
inline MessageBox* NewestBox() {
    auto* app = AppManager::Instance();
    return app ? app->messageBox.Get() : nullptr;
}
// A UI text key in the current language.
inline std::string T(const std::string& key) {
    auto* loc = LocalizationManager::Instance();
    return loc ? loc->GetLocalizedUIText(key) : std::string();
}
inline bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}
