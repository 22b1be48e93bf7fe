#include "app/AddressStart.h"

#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "localization/LanguageSetting.h"
#include "localization/LocalizationManager.h"

#include <algorithm>

using engine::Log;

namespace {

constexpr const char* kBookList = "BookSelectionScene";
// How long the list may still take to show a book the catalogue already
// has (the list adds a refreshed catalogue's books a frame or two after
// the refresh ends).
constexpr double kListCatchUp = 2.0;

} // namespace

Language AddressStart::StartLanguage(const std::optional<Language>& remembered,
                                     const std::vector<std::string>& tags) {
    if (remembered)
        return *remembered;
    for (const std::string& tag : tags) {
        std::string code;
        for (char c : tag) {
            if (c == '-' || c == '_' || c == '.' || c == '@')
                break;
            code += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        if (auto lang = LanguageSetting::FromCode(code))
            return *lang;
    }
    return Language::English;
}

BookItemPtr AddressStart::BookOfVideo(const std::vector<BookItemPtr>& books, const std::string& name,
                                      bool japanese) {
    for (const BookItemPtr& book : books) {
        if (!book || (japanese && !book->IsJapanese()))
            continue;
        const auto videos = book->GetVideoURLs();
        if (std::find(videos.begin(), videos.end(), name) != videos.end())
            return book;
    }
    return nullptr;
}

void AddressStart::OnStart() {
    GetNode().KeepAcrossLoads();
    StartTask(Run());
}

engine::Task AddressStart::Run() {
    // The singletons of the first screen start in the same frame as this.
    while (!LocalizationManager::Instance() || !DataDownloader::Instance() || !AppManager::Instance())
        co_await engine::NextFrame();
    if (s_followedFor.Get() == AppManager::Instance()) {
        GetNode().Destroy();
        co_return;
    }
    s_followedFor = AppManager::Instance();
    auto* loc = LocalizationManager::Instance();
    const Language lang = StartLanguage(LanguageSetting::Read(), preferredLanguages);
    if (loc->CurrentLanguage() != lang)
        loc->UseLanguage(lang);
    Log::Info("Opened on an address" +
              (videoName.empty() ? std::string(" that names no video") : " of the video " + videoName) +
              ", in " + LanguageName(lang));

    // As the start control does: on once a text table or the catalogue is ready.
    for (;;) {
        auto* l = LocalizationManager::Instance();
        auto* dl = DataDownloader::Instance();
        if ((l && l->IsReady()) || (dl && dl->IsReady()))
            break;
        co_await engine::NextFrame();
    }
    engine::Screens::Load(kBookList);
    co_await engine::NextFrame();

    if (!videoName.empty()) {
        // The list fills from the device, and a start-up refresh may bring
        // the book later: look until the refresh is over and the list has
        // caught up with it; the reader sees the list meanwhile.
        double settledAt = -1.0;
        for (;;) {
            if (engine::Screens::ActiveName() != kBookList) {
                Log::Info("The reader left the book list: the address's video is not opened");
                break;
            }
            auto* app = AppManager::Instance();
            auto* dl = DataDownloader::Instance();
            auto* l = LocalizationManager::Instance();
            if (!app || !dl)
                break;
            const bool japanese = l && l->CurrentLanguage() == Language::Japanese;
            if (BookItemPtr book = BookOfVideo(app->ListedBooks, videoName, japanese)) {
                Log::Info("The address's video is of the book " + book->BookID());
                app->CurrentBook = book;
                app->PendingQRCode = videoName;
                engine::Screens::Load("QRReaderScene");
                break;
            }
            const double now = engine::Time::Now();
            if (!dl->IsReady()) {
                settledAt = -1.0;
            } else if (settledAt < 0.0) {
                settledAt = now;
            } else if (now - settledAt >= kListCatchUp) {
                Log::Info("No listed book has the video " + videoName + ": the book list stays");
                break;
            }
            co_await engine::WaitForSeconds(0.1);
        }
    }
    GetNode().Destroy();
}
