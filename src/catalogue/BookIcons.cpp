// Book icons of DataDownloader: icons on the device are loaded from there;
// missing ones are downloaded one after another once the reader agreed to
// the total size, stored as JPEG and set on the catalogue records.

#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "catalogue/FrameTaskWithData.h"
#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/net/HttpRequest.h"
#include "localization/LocalizationManager.h"

using engine::Files;
using engine::Log;

engine::Task DataDownloader::DownloadAndSetBookIcons() {
    std::vector<std::string> urls;
    std::vector<std::string> downloads;
    bool needDownload = false;
    auto* loc = LocalizationManager::Instance();
    if (booksData) {
        for (const auto& book : booksData->books) {
            Log::Info("LANGUAGE BEFORE: " + (loc ? LanguageName(loc->CurrentLanguage()) : std::string()));
            const std::string url = loc ? loc->GetLocalizedBookData(book->BookID(), "book_icon") : std::string();
            const std::string name = IconFileName(url);
            if (!url.empty() && !IsFileIsOnDevice(Files::PathJoin(GetPathBasedOnOS(), name))) {
                needDownload = true;
                downloads.push_back(name);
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
            GetFilesSize(downloads, [size](std::int64_t bytes) { *size = ConvertBytesToMegabytes(bytes); });
        co_await StartTask(std::move(sizeQuery));
        if (appManager)
            appManager->CloseLoadingPanel(false);
        Log::Info("Size is ready");
        if (appManager) {
            engine::Ref<DataDownloader> self(this);
            appManager->ShowMessageBox(
                "download_books_permission_title_text", "download_books_permission_message_text", "",
                [self] {
                    if (self)
                        self->m_isReady = false;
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
    auto wrapper = FrameTaskWithData::Create(*this, LoadIcons(urls));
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
    m_isReady = true;
}

engine::Task DataDownloader::LoadIcons(std::vector<std::string> urls) {
    TextureTable table;
    const int count = static_cast<int>(urls.size());
    for (int i = 0; i < count; ++i) {
        const std::string& url = urls[static_cast<std::size_t>(i)];
        const std::string name = IconFileName(url);
        const std::string path = Files::PathJoin(GetPathBasedOnOS(), name);
        engine::TexturePtr texture;
        bool loadSuccess = false;
        TryLoadLogoFromDevice(texture, path, loadSuccess);
        if (!loadSuccess && !url.empty()) {
            if (appManager)
                appManager->SetLoadingFileName(name, i, count);
            auto wrapper = FrameTaskWithData::Create(*this, DownloadBookTexture(url));
            co_await wrapper->task;
            texture = wrapper->ResultAs<engine::TexturePtr>();
            if (texture)
                loadSuccess = SaveFile(path, engine::ImageCodec::EncodeJpeg(*texture, 75));
            if (!texture || !loadSuccess)
                Log::Error("Failed to load book logo!!!");
        }
        table[i] = texture;
    }
    co_yield table;
}

engine::Task DataDownloader::DownloadBookTexture(std::string url) {
    auto request = engine::HttpRequest::Get(url);
    request->SetDecodeTexture();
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
