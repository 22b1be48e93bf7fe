#include "screens/BookInfoManager.h"

#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Node.h"
#include "player/QRVideoManager.h"
#include "screens/Book.h"
#include "screens/BookVideo.h"

void BookInfoManager::OnCreate() {
    m_subscription = DataDownloader::VideoFinishedDownloading.AddListener(
        [this](const std::string& url) { OnVideoFinishedDownloading(url); });
    m_catalogueSubscription = DataDownloader::CatalogueUpdated.AddListener([this] { OnCatalogueUpdated(); });
}

void BookInfoManager::OnDestroy() {
    if (m_subscription)
        DataDownloader::VideoFinishedDownloading.RemoveListener(*m_subscription);
    if (m_catalogueSubscription)
        DataDownloader::CatalogueUpdated.RemoveListener(*m_catalogueSubscription);
}

void BookInfoManager::OnStart() {
    FillPanel();
}

void BookInfoManager::OnCatalogueUpdated() {
    // A refresh that ended while the book is open: the panel shows the new
    // record (a video added has its row, one removed loses it).
    auto* app = AppManager::Instance();
    if (!m_started || !app || !app->CurrentBook || app->CurrentBook == m_shownBook)
        return;
    if (m_shownBook && m_shownBook->video_ru == app->CurrentBook->video_ru) {
        // The same videos: the rows (and a download's progress on them) stay.
        m_shownBook = app->CurrentBook;
        return;
    }
    if (bookVideos)
        for (auto& [name, row] : *bookVideos)
            if (row) {
                // Out of the list's layout now, gone at the end of the frame.
                row->GetNode().SetActive(false);
                row->GetNode().Destroy();
            }
    // Shown again unless every video of the new record is on the device.
    if (btnShadow)
        btnShadow->SetActive(true);
    if (btnImage)
        btnImage->SetActive(true);
    FillPanel();
}

void BookInfoManager::FillPanel() {
    m_started = true;
    auto* app = AppManager::Instance();
    BookItemPtr current = app ? app->CurrentBook : nullptr;
    m_shownBook = current;
    if (book && current) {
        book->SetupBook(current);
        if (!bookVideos)
            bookVideos.emplace();
        bookVideos->clear();
        int number = 1;
        for (const std::string& name : current->GetVideoURLs()) {
            const int n = number++;
            if (bookVideos->count(name) || !bookVideoListContent || !bookVideoObjTemplate.IsSet())
                continue; // a repeated name keeps its first row
            engine::Node& row = bookVideoObjTemplate.Instantiate(*bookVideoListContent);
            auto* video = row.GetComponent<BookVideo>();
            if (!video)
                continue;
            bookVideos->emplace(name, engine::Ref<BookVideo>(video));
            video->SetupBookVideo(n, name, videoManager.Get());
        }
    }
    if (!bookVideos)
        bookVideos.emplace();
    CheckIfAllVideosDownloaded();
}

void BookInfoManager::CheckIfAllVideosDownloaded() {
    auto* app = AppManager::Instance();
    auto* dl = DataDownloader::Instance();
    if (!app || !app->CurrentBook || !dl)
        return;
    // A stopped download leaves its part: its row says it can be resumed.
    if (bookVideos)
        for (auto& [name, row] : *bookVideos)
            if (row)
                row->SetupButton(videoManager.Get());
    if (dl->CheckIfAllVideosExistOnDevice(app->CurrentBook->BookID(), app->CurrentBook->GetVideoURLs()))
        HideDownloadButton();
}

void BookInfoManager::HideDownloadButton() {
    if (btnShadow)
        btnShadow->SetActive(false);
    if (btnImage)
        btnImage->SetActive(false);
}

void BookInfoManager::OnVideoFinishedDownloading(const std::string& url) {
    if (!bookVideos)
        return;
    auto it = bookVideos->find(url);
    if (it != bookVideos->end() && it->second)
        it->second->SetupButton(videoManager.Get());
}
