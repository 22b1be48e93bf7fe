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
#include "engine/core/FrameBudget.h"
#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/io/ImageScaler.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/NetworkMonitor.h"
#include "localization/LocalizationManager.h"

#include <unordered_map>
#include <unordered_set>

using engine::Files;
using engine::Log;

namespace {

// The addresses a size query of `urls` asks: each distinct one that is not empty.
std::size_t DistinctCount(const std::vector<std::string>& urls) {
    std::unordered_set<std::string> distinct;
    for (const auto& url : urls)
        if (!url.empty())
            distinct.insert(url);
    return distinct.size();
}

// The texture at most the size shown, from one at the stored size.
engine::TexturePtr ShownSize(const engine::TexturePtr& stored, engine::ImageSize bounds) {
    const engine::ImageSize from{stored->Width(), stored->Height()};
    const engine::ImageSize to = engine::ImageScaler::FitWithin(from, bounds);
    if (to == from)
        return stored;
    auto pixels = engine::ImageScaler::Scale(from, stored->Pixels(), to);
    if (pixels.empty())
        return stored;
    auto shown = std::make_shared<engine::Texture>();
    shown->SetPixels(to.width, to.height, std::move(pixels));
    return shown;
}

} // namespace

engine::Task DataDownloader::LoadBookIconsFromDevice() {
    auto* loc = LocalizationManager::Instance();
    if (!booksData || !loc)
        co_return;
    std::unordered_map<std::string, engine::TexturePtr> known; // by device path, for books sharing a file
    const std::shared_ptr<BooksData> data = booksData;
    engine::FrameBudget budget;
    for (const auto& book : data->books) {
        if (budget.Spent())
            co_await engine::NextFrame();
        const std::string url = loc->GetLocalizedBookData(book->BookID(), "book_icon");
        if (url.empty())
            continue;
        const std::string path = Files::PathJoin(GetPathBasedOnOS(), IconFileName(url));
        auto it = known.find(path);
        if (it == known.end())
            it = known.emplace(path, UsableDeviceIcon(path)).first;
        if (it->second)
            book->SetBookIcon(it->second);
    }
}

engine::Task DataDownloader::DownloadAndSetBookIcons() {
    std::vector<std::string> urls;
    auto downloads = std::make_shared<std::vector<std::string>>(); // one icon address per missing file
    std::unordered_set<std::string> asked;                         // the missing files' device paths
    std::unordered_map<std::string, engine::TexturePtr> known;     // device path -> its icon, or none
    std::vector<std::pair<std::string, std::string>> onDevice;     // (address, device path), one per file
    bool needDownload = false;
    auto* loc = LocalizationManager::Instance();
    engine::FrameBudget budget;
    if (const std::shared_ptr<BooksData> data = booksData) {
        if (std::string language = loc ? LanguageName(loc->CurrentLanguage()) : std::string();
            !data->books.empty() && m_iconLanguageLogged != language) {
            Log::Info("LANGUAGE BEFORE: " + language);
            m_iconLanguageLogged = std::move(language);
        }
        for (const auto& book : data->books) {
            if (budget.Spent())
                co_await engine::NextFrame();
            const std::string url =
                loc ? loc->GetLocalizedBookData(book->BookID(), "book_icon") : std::string();
            const std::string path = Files::PathJoin(GetPathBasedOnOS(), IconFileName(url));
            if (!url.empty()) {
                auto it = known.find(path);
                if (it == known.end())
                    it = known.emplace(path, UsableDeviceIcon(path)).first;
                // An icon that is there and decodes shows at once, also while
                // the question about the others is open.
                if (it->second) {
                    book->SetBookIcon(it->second);
                    if (asked.insert(path).second)
                        onDevice.emplace_back(url, path);
                } else {
                    needDownload = true;
                    if (asked.insert(path).second)
                        downloads->push_back(url);
                }
            }
            urls.push_back(url);
        }
    }
    // After a changed catalogue from the server, icons on the device whose
    // version is known are asked about (conditional HEADs); a changed one is
    // fetched like a missing one, after the same question.
    if (m_checkIconChanges && !onDevice.empty()) {
        m_checkIconChanges = false;
        const std::size_t missing = downloads->size();
        auto changed = FindChangedIcons(std::move(onDevice), downloads);
        co_await StartTask(std::move(changed));
        needDownload = needDownload || downloads->size() > missing;
    }
    m_checkIconChanges = false;
    if (needDownload && !IconsCanBeFetched()) {
        // Nothing is asked and nothing fetched: the icons on the device show.
        Log::Info("Icons missing on the device are not fetched: there is no connection");
        needDownload = false;
    }
    if (needDownload) {
        if (appManager)
            appManager->ShowLoadingPanel();
        auto size = std::make_shared<std::int64_t>(0);
        auto unanswered = std::make_shared<std::size_t>(0);
        // Named before it is awaited (see engine/core/Task.h, "g++ 12").
        auto sizeQuery = GetIconsSize(
            *downloads, [size](std::int64_t bytes) { *size = bytes; }, unanswered);
        co_await StartTask(std::move(sizeQuery));
        std::int32_t megabytes = 0;
        const std::string sizeText =
            SizeQuestionText(static_cast<std::uint64_t>(std::max<std::int64_t>(0, *size)), *unanswered,
                             DistinctCount(*downloads), megabytes);
        if (appManager)
            appManager->CloseLoadingPanel(false);
        Log::Info("Size is ready");
        if (appManager) {
            engine::Ref<DataDownloader> self(this);
            appManager->ShowMessageBox(
                "download_books_permission_title_text", "download_books_permission_message_text", sizeText,
                [self] {
                    // Nothing is fetched; the icons on the device are set
                    // already, and nothing is left to wait for.
                    if (self)
                        self->m_isReady = true;
                },
                "cancel_btn_text",
                // The box answers once: its answer takes the list.
                [self, urls = std::make_shared<std::vector<std::string>>(std::move(urls))] {
                    if (self)
                        self->StartTask(self->StartLoadingIcons(true, std::move(*urls)));
                },
                "confirm_btn_text", megabytes);
        }
        co_return;
    }
    co_await StartTask(StartLoadingIcons(false, std::move(urls)));
}

bool DataDownloader::IconsCanBeFetched() const {
    if (engine::NetworkMonitor::Reachability() == engine::eNetworkReachability::NotReachable)
        return false;
    // The latest probe found no internet or no server: asking to fetch from
    // it would only end in failures.
    return m_lastProbeConnected.value_or(true);
}

engine::Task DataDownloader::FindChangedIcons(std::vector<std::pair<std::string, std::string>> iconsOnDevice,
                                              std::shared_ptr<std::vector<std::string>> downloads) {
    for (const auto& [url, path] : iconsOnDevice) {
        const std::string name = IconFileName(url);
        const auto version = Validators().Get(name);
        if (!version)
            continue; // not known: kept as it is
        auto request = engine::HttpRequest::Head(IconAddress(url));
        request->SetTimeout(iconSizeQueryTimeout);
        if (!version->etag.empty())
            request->SetRequestHeader("If-None-Match", version->etag);
        if (!version->lastModified.empty())
            request->SetRequestHeader("If-Modified-Since", version->lastModified);
        request->Send();
        co_await *request;
        if (request->Result() == engine::eHttpResult::Success && request->ResponseCode() == 200) {
            Log::Info("The icon changed on the server: " + name);
            downloads->push_back(url);
            m_iconsToRefetch.insert(path);
        }
    }
}

engine::Task DataDownloader::StartLoadingIcons(bool LoadFromWeb, std::vector<std::string> urls) {
    if (LoadFromWeb && appManager)
        appManager->ShowLoadingPanelWithProgressBar(true);
    auto wrapper = FrameTaskWithData::Create(*this, LoadIcons(std::move(urls), LoadFromWeb));
    co_await wrapper->task;
    const auto table = wrapper->ResultAs<std::shared_ptr<TextureTable>>();
    engine::FrameBudget budget;
    for (std::size_t index = 0; table && index < table->size(); ++index) {
        if (budget.Spent())
            co_await engine::NextFrame();
        // The table belongs to the catalogue of the moment it was made; a
        // newer, shorter catalogue has no book at an index beyond its end.
        const engine::TexturePtr& texture = (*table)[index];
        if (!texture || !booksData || index >= booksData->books.size())
            continue;
        booksData->books[index]->SetBookIcon(texture);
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
    auto table = std::make_shared<TextureTable>(urls.size());
    engine::FrameBudget budget;
    // What each file gave, from the device or its one download (none: it
    // failed), for the books that share the file.
    std::unordered_map<std::string, engine::TexturePtr> fetched;
    std::unordered_map<std::string, engine::TexturePtr> onDevice;
    const int count = static_cast<int>(urls.size());
    // Failed downloads are told in one box at the end.
    int failedDownloads = 0;
    int failedSaves = 0;
    auto firstError = std::make_shared<std::string>();
    for (int i = 0; i < count; ++i) {
        if (budget.Spent())
            co_await engine::NextFrame();
        const std::string& url = urls[static_cast<std::size_t>(i)];
        const std::string name = IconFileName(url);
        const std::string path = Files::PathJoin(GetPathBasedOnOS(), name);
        engine::TexturePtr texture;
        bool loadSuccess = false;
        // A device icon that changed on the server is fetched again (it
        // still shows until the new one is stored).
        const bool refetch = allowDownload && m_iconsToRefetch.count(path) > 0;
        if (refetch) {
            // fetched again below
        } else if (auto it = onDevice.find(path); it != onDevice.end()) {
            texture = it->second;
            loadSuccess = texture != nullptr;
        } else {
            TryLoadLogoFromDevice(texture, path, loadSuccess);
            onDevice.emplace(path, loadSuccess ? texture : nullptr);
        }
        if (!loadSuccess && !url.empty() && allowDownload) {
            if (auto it = fetched.find(path); it != fetched.end()) {
                texture = it->second;
            } else {
                if (appManager)
                    appManager->SetLoadingFileName(name, i, count, i);
                auto error = std::make_shared<std::string>();
                auto wrapper = FrameTaskWithData::Create(*this, DownloadBookTexture(url, error));
                co_await wrapper->task;
                texture = wrapper->ResultAs<engine::TexturePtr>();
                if (!texture && ++failedDownloads == 1)
                    *firstError = *error;
                if (texture) {
                    // Stored at the card's size, shown at the screen's.
                    // The first failed save of the load is told, the others logged.
                    loadSuccess =
                        SaveFile(path, engine::ImageCodec::EncodeJpeg(*texture, 75), failedSaves == 0);
                    if (!loadSuccess)
                        ++failedSaves;
                    texture = ShownSize(texture, IconDecodeOptions().fitWithin);
                    if (loadSuccess) {
                        m_iconCache.Put(path, texture, IconDecodeOptions());
                        m_iconsToRefetch.erase(path);
                        // Its version, for the next refresh's question "changed?".
                        if (auto v = m_fetchedIconValidators.find(url); v != m_fetchedIconValidators.end()) {
                            Validators().Set(name, v->second);
                            Validators().Save();
                            m_fetchedIconValidators.erase(v);
                        }
                    }
                }
                if (!texture || !loadSuccess)
                    Log::Error("Failed to load book logo!!!");
                fetched.emplace(path, texture);
            }
        }
        (*table)[static_cast<std::size_t>(i)] = std::move(texture);
    }
    if (failedDownloads > 0 && appManager)
        appManager->ShowMessageBox("error", "icons_not_loaded_text", "\n" + *firstError, nullptr, "ok",
                                   nullptr, std::nullopt, 0, {std::to_string(failedDownloads)});
    co_yield table;
}

engine::Task DataDownloader::DownloadBookTexture(std::string url, std::shared_ptr<std::string> error) {
    auto request = engine::HttpRequest::Get(IconAddress(url));
    // Bounded before it is decoded, and decoded at the card's size.
    request->SetDecodeTexture(IconStoreOptions());
    request->SetStallTimeout(iconStallTimeout);
    request->Send();
    while (!request->IsDone()) {
        if (appManager)
            appManager->UpdateLoadingPanel(request->DownloadProgress());
        co_await engine::NextFrame();
    }
    if (request->Result() != engine::eHttpResult::Success) {
        Log::Info("Book icon not loaded: " + url + ": " + request->Error());
        if (error)
            *error = request->Error();
        else if (appManager)
            appManager->ShowMessageBox("error", "error", " while loading book texture: " + request->Error(),
                                       nullptr, "ok");
        co_yield engine::TexturePtr{};
        co_return;
    }
    m_fetchedIconValidators[url] = {request->GetResponseHeader("ETag").value_or(""),
                                    request->GetResponseHeader("Last-Modified").value_or("")};
    co_yield request->Texture();
}
