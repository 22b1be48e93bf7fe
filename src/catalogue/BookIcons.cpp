// Book icons of DataDownloader: icons on the device are loaded from there;
// missing ones are downloaded one after another once the reader agreed to
// the total size, stored as JPEG and set on the catalogue records.
//
// Every icon file is decoded once, at the size the card draws it at, and its
// texture shared by every book that names the file; an icon file several
// books share is asked for, downloaded and reported once.

#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "catalogue/FrameTaskWithData.h"
#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/net/HttpRequest.h"
#include "localization/LocalizationManager.h"

#include <unordered_map>
#include <unordered_set>

using engine::Files;
using engine::Log;

void DataDownloader::LoadBookIconsFromDevice() {
    auto* loc = LocalizationManager::Instance();
    if (!booksData || !loc)
        return;
    for (const auto& book : booksData->books) {
        const std::string url = loc->GetLocalizedBookData(book->BookID(), "book_icon");
        if (url.empty())
            continue;
        if (auto texture = UsableDeviceIcon(Files::PathJoin(GetPathBasedOnOS(), IconFileName(url))))
            book->SetBookIcon(std::move(texture));
    }
}

engine::Task DataDownloader::DownloadAndSetBookIcons() {
    std::vector<std::string> urls;
    std::vector<std::string> downloads;    // one icon address per missing file
    std::unordered_set<std::string> asked; // the missing files' device paths
    bool needDownload = false;
    auto* loc = LocalizationManager::Instance();
    if (booksData) {
        for (const auto& book : booksData->books) {
            Log::Info("LANGUAGE BEFORE: " + (loc ? LanguageName(loc->CurrentLanguage()) : std::string()));
            const std::string url = loc ? loc->GetLocalizedBookData(book->BookID(), "book_icon") : std::string();
            const std::string path = Files::PathJoin(GetPathBasedOnOS(), IconFileName(url));
            if (!url.empty()) {
                // An icon that is there and decodes shows at once, also while
                // the question about the others is open.
                if (auto texture = UsableDeviceIcon(path)) {
                    book->SetBookIcon(std::move(texture));
                } else {
                    needDownload = true;
                    if (asked.insert(path).second)
                        downloads.push_back(url);
                }
            }
            urls.push_back(url);
        }
    }
    if (needDownload) {
        if (appManager)
            appManager->ShowLoadingPanel();
        auto size = std::make_shared<double>(0.0);
        // Named before it is awaited: g++ 12 destroys a capturing lambda
        // written inside a co_await expression twice.
        auto sizeQuery =
            GetIconsSize(downloads, [size](std::int64_t bytes) { *size = ConvertBytesToMegabytes(bytes); });
        co_await StartTask(std::move(sizeQuery));
        if (appManager)
            appManager->CloseLoadingPanel(false);
        Log::Info("Size is ready");
        if (appManager) {
            engine::Ref<DataDownloader> self(this);
            appManager->ShowMessageBox(
                "download_books_permission_title_text", "download_books_permission_message_text", "",
                [self] {
                    // Nothing is fetched; the icons on the device are set
                    // already, and nothing is left to wait for.
                    if (self)
                        self->m_isReady = true;
                },
                "cancel_btn_text",
                [self, urls] {
                    if (self)
                        self->StartTask(self->StartLoadingIcons(true, urls));
                },
                "confirm_btn_text", static_cast<std::int32_t>(*size));
        }
        co_return;
    }
    co_await StartTask(StartLoadingIcons(false, urls));
}

engine::Task DataDownloader::StartLoadingIcons(bool LoadFromWeb, std::vector<std::string> urls) {
    if (LoadFromWeb && appManager)
        appManager->ShowLoadingPanelWithProgressBar(true);
    auto wrapper = FrameTaskWithData::Create(*this, LoadIcons(urls, LoadFromWeb));
    co_await wrapper->task;
    const auto table = wrapper->ResultAs<TextureTable>();
    for (const auto& [index, texture] : table) {
        // The table belongs to the catalogue of the moment it was made; a
        // newer, shorter catalogue has no book at an index beyond its end.
        if (!texture || !booksData || index < 0 || static_cast<std::size_t>(index) >= booksData->books.size())
            continue;
        booksData->books[static_cast<std::size_t>(index)]->SetBookIcon(texture);
    }
    if (LoadFromWeb) {
        if (appManager)
            appManager->CloseLoadingPanel(false);
        AllIconsFinishedDownloading.Invoke();
    }
    m_iconCache.Trim();
    m_isReady = true;
}

engine::Task DataDownloader::LoadIcons(std::vector<std::string> urls, bool allowDownload) {
    TextureTable table;
    // What each file's one download gave (none: it failed), for the books
    // that share the file.
    std::unordered_map<std::string, engine::TexturePtr> fetched;
    const int count = static_cast<int>(urls.size());
    for (int i = 0; i < count; ++i) {
        const std::string& url = urls[static_cast<std::size_t>(i)];
        const std::string name = IconFileName(url);
        const std::string path = Files::PathJoin(GetPathBasedOnOS(), name);
        engine::TexturePtr texture;
        bool loadSuccess = false;
        TryLoadLogoFromDevice(texture, path, loadSuccess);
        if (!loadSuccess && !url.empty() && allowDownload) {
            if (auto it = fetched.find(path); it != fetched.end()) {
                texture = it->second;
            } else {
                if (appManager)
                    appManager->SetLoadingFileName(name, i, count);
                auto wrapper = FrameTaskWithData::Create(*this, DownloadBookTexture(url));
                co_await wrapper->task;
                texture = wrapper->ResultAs<engine::TexturePtr>();
                if (texture) {
                    loadSuccess = SaveFile(path, engine::ImageCodec::EncodeJpeg(*texture, 75));
                    if (loadSuccess)
                        m_iconCache.Put(path, texture, IconDecodeOptions());
                }
                if (!texture || !loadSuccess)
                    Log::Error("Failed to load book logo!!!");
                fetched.emplace(path, texture);
            }
        }
        table[i] = texture;
    }
    co_yield table;
}

engine::Task DataDownloader::DownloadBookTexture(std::string url) {
    auto request = engine::HttpRequest::Get(url);
    // Bounded before it is decoded, and decoded at the card's size.
    request->SetDecodeTexture(IconDecodeOptions());
    request->SetStallTimeout(iconStallTimeout);
    request->Send();
    while (!request->IsDone()) {
        if (appManager)
            appManager->UpdateLoadingPanel(request->DownloadProgress());
        co_await engine::NextFrame();
    }
    if (request->Result() != engine::eHttpResult::Success) {
        if (appManager)
            appManager->ShowMessageBox("error", "error", " while loading book texture: " + request->Error(), nullptr,
                                       "ok");
        co_yield engine::TexturePtr{};
        co_return;
    }
    co_yield request->Texture();
}
