// The video side of DataDownloader: a book's videos, or one of them, are
// downloaded one after another into the device content folder behind a
// progress panel, after a size question on carrier data; and the player
// learns whether to play the device copy or the stream.
//
// A download streams into a temporary file in the device content folder
// and is renamed over the video's name only once the transfer succeeded,
// so a video appears on the device only complete, and memory does not grow
// with the file.

#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/io/Files.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/NetworkMonitor.h"

using engine::Files;
using engine::Log;

namespace {
std::string TempNameFor(const std::string& videoName) { return "." + videoName + ".part"; }
} // namespace

void DataDownloader::DownloadAllVideos() {
    std::vector<std::string> names;
    if (auto* app = AppManager::Instance(); app && app->CurrentBook)
        names = app->CurrentBook->GetVideoURLs();
    engine::Ref<DataDownloader> self(this);
    StartTask(DownloadAllVideos(names, false, [self] {
        if (self)
            self->DownloadAllVideos();
    }));
}

void DataDownloader::DownloadVideo(const std::string& url) {
    engine::Ref<DataDownloader> self(this);
    StartTask(DownloadAllVideos({url}, false, [self, url] {
        if (self)
            self->DownloadVideo(url);
    }));
}

engine::Task DataDownloader::DownloadAllVideos(std::vector<std::string> videoNames, bool overrideVideos,
                                               std::function<void()> retryDownload) {
    co_await StartTask(CheckInternetConnection(true, [this](const std::string& status) {
        ShowInternetConnectionError(status, [] { engine::Screens::Load("BookSelectionScene"); });
    }));
    videosDownloadRoutine.emplace(StartDownloadingVideos(videoNames, overrideVideos));
    if (!m_internetAvailable)
        co_return;
    switch (engine::NetworkMonitor::Reachability()) {
    case engine::eNetworkReachability::ReachableViaCarrierDataNetwork: {
        auto size = std::make_shared<double>(0.0);
        co_await StartTask(
            GetFilesSize(videoNames, [size](std::int64_t bytes) { *size = ConvertBytesToMegabytes(bytes); }));
        if (appManager) {
            engine::Ref<DataDownloader> self(this);
            appManager->ShowMessageBox(
                "download_videos_permission_title_text", "download_videos_permission_message_text", "", [] {},
                "cancel_btn_text",
                [self] {
                    if (self && self->videosDownloadRoutine) {
                        self->m_videosDownloadRunning = self->StartTask(std::move(*self->videosDownloadRoutine));
                        self->videosDownloadRoutine.reset();
                    }
                },
                "confirm_btn_text", static_cast<std::int32_t>(*size));
        }
        co_return;
    }
    case engine::eNetworkReachability::ReachableViaLocalAreaNetwork: {
        if (!videosDownloadRoutine)
            co_return;
        m_videosDownloadRunning = StartTask(std::move(*videosDownloadRoutine));
        videosDownloadRoutine.reset();
        co_await m_videosDownloadRunning;
        co_return;
    }
    case engine::eNetworkReachability::NotReachable:
        if (appManager)
            appManager->ShowMessageBox("error_text", "no_internet_access_text", "", [] {}, "cancel_btn_text",
                                       retryDownload, "retry_text");
        co_return;
    }
}

engine::Task DataDownloader::StartDownloadingVideos(std::vector<std::string> videoNames, bool overrideVideos) {
    if (appManager)
        appManager->ShowLoadingPanelWithProgressBar(false);
    const int count = static_cast<int>(videoNames.size());
    for (int i = 0; i < count; ++i) {
        const std::string& name = videoNames[static_cast<std::size_t>(i)];
        Log::Info("Name: " + name);
        const std::string path = Files::PathJoin(GetPathBasedOnOS(), name);
        Log::Info("Save dir: " + path);
        if (overrideVideos || !IsFileIsOnDevice(path)) {
            if (appManager)
                appManager->SetLoadingFileName(name, i + 1, count);
            co_await StartTask(DownloadAndSaveVideoToDevice(name, path));
            VideoFinishedDownloading.Invoke(name);
        } else {
            Log::Info("Video Exists on device");
        }
    }
    if (appManager) {
        appManager->CloseMessageBox();
        appManager->CloseLoadingPanel(true);
    }
}

engine::Task DataDownloader::DownloadAndSaveVideoToDevice(std::string videoName, std::string saveDir) {
    auto success = std::make_shared<bool>(false);
    auto ran = std::make_shared<bool>(false);
    const std::string url = Files::PathJoin(urlVideoWebPath, videoName);
    Log::Info("Video Does not exist. Downloading video");
    const bool plain = Files::IsPlainFileName(videoName);
    const std::string temp = Files::PathJoin(GetPathBasedOnOS(), TempNameFor(videoName));
    if (!plain) {
        // Never written: the same failure a write of that name gives.
        SaveFile(saveDir, {});
        co_return;
    }
    co_await DownloadVideo(url, temp, [success, ran](bool ok, const std::string&) {
        *success = ok;
        *ran = true;
    });
    if (!*ran)
        co_return; // refused or cancelled: nothing of ours to clean up
    if (!*success) {
        Files::Remove(temp);
        co_return;
    }
    if (auto moved = Files::Rename(temp, saveDir); !moved) {
        Files::Remove(temp);
        if (appManager)
            appManager->ShowMessageBox("error", "error", " while saving file: " + moved.error, nullptr, "ok");
    }
}

engine::Task DataDownloader::DownloadVideo(std::string videoUrl, std::string tempPath,
                                           std::function<void(bool, const std::string&)> result) {
    if (videoDownloadRequest) {
        Log::Info("Download already in progress!!! Break!");
        co_return;
    }
    auto request = engine::HttpRequest::Get(videoUrl);
    request->SetDownloadFile(tempPath);
    videoDownloadRequest = request;
    request->Send();
    while (!request->IsDone()) {
        if (appManager)
            appManager->UpdateLoadingPanel(request->DownloadProgress());
        co_await engine::NextFrame();
        if (videoDownloadRequest != request) {
            // Cancelled: the request was aborted and released.
            Files::Remove(tempPath);
            co_return;
        }
    }
    const bool ok = request->Result() == engine::eHttpResult::Success;
    if (!ok && appManager)
        appManager->ShowMessageBox("error", "error", " while downloading video: " + request->Error(), nullptr, "ok");
    Log::Info("Video Downloaded");
    videoDownloadRequest.reset();
    if (result)
        result(ok, tempPath);
}

void DataDownloader::ShowMessageToCancelDownload() {
    if (!appManager)
        return;
    engine::Ref<DataDownloader> self(this);
    appManager->ShowMessageBox("stop_download_text", "stop_download_message_text", "", [] {}, "cancel_btn_text",
                               [self] {
                                   if (self)
                                       self->CancelDownloadingVideos();
                               },
                               "confirm_btn_text");
}

void DataDownloader::CancelDownloadingVideos() {
    if (videoDownloadRequest) {
        videoDownloadRequest->Abort();
        videoDownloadRequest.reset();
    }
    if (m_videosDownloadRunning.IsValid()) {
        m_videosDownloadRunning.Stop();
        m_videosDownloadRunning = {};
    }
    videosDownloadRoutine.reset();
    if (appManager)
        appManager->CloseLoadingPanel(true);
}

bool DataDownloader::CheckIfAllVideosExistOnDevice(const std::string&, const std::vector<std::string>& videoNames) const {
    for (const auto& name : videoNames)
        if (!IsFileIsOnDevice(Files::PathJoin(GetPathBasedOnOS(), name)))
            return false;
    return true;
}

engine::Task DataDownloader::GetWebOrDeviceURL(std::string videoName, std::function<void(const std::string&)> action) {
    const std::string path = Files::PathJoin(GetPathBasedOnOS(), videoName);
    if (IsFileIsOnDevice(path)) {
        Log::Info("Video exists on Device! Using local URL");
        if (action)
            action(path);
        co_return;
    }
    Log::Info("Video does not exists on Device! Stream video from web!");
    const std::string stream = Files::PathJoin(urlVideoWebPath, videoName);
    // Named before the co_await: g++ 12 destroys a lambda temporary of a
    // co_await expression twice (here: a double free of its captures).
    std::function<void(const std::string&)> onStatus = [action, stream](const std::string& status) {
        if (!action)
            return;
        if (status == "no internet" || status == "no server")
            action(status);
        else
            action(stream);
    };
    co_await StartTask(CheckInternetConnection(true, std::move(onStatus)));
}
