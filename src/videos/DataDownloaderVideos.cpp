// The video side of DataDownloader: a book's videos, or one of them, are
// downloaded one after another into the device content folder behind a
// progress panel, after a size question on carrier data; and the player
// learns whether to play the device copy or the stream.
//
// A download streams into a temporary file in the device content folder
// and is renamed over the video's name only once the whole video is there:
// a 200 whose body is not empty and as long as its Content-Length (or, when
// the answer has none, as the length a HEAD reports). So a video appears on
// the device only complete, and memory does not grow with the file.
//
// One batch runs at a time; a request made meanwhile is refused and leaves
// the running batch, its panel and its stop button alone. A batch goes on
// past a failed file and gathers the failures into one message at its end.
// At its end it closes only what it opened itself: its progress panel and
// its own stop question.
//
// Video names are used as file names unchanged, so only plain file names
// are fetched, streamed or stored; on the server a name is one
// percent-encoded path segment.
//
// Callbacks handed to a task are bound in a statement of their own, never
// written inside a co_await expression: g++ 12 destroys a capturing lambda
// made there twice (a double free for a captured string or shared_ptr).

#include "app/AppManager.h"
#include "app/MessageBox.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/io/Files.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/NetworkMonitor.h"
#include "localization/LocalizationManager.h"

#include <charconv>

using engine::Files;
using engine::Log;

namespace {

constexpr std::string_view kPartSuffix = ".part";

std::string TempNameFor(const std::string& videoName) { return "." + videoName + std::string(kPartSuffix); }

std::optional<std::uint64_t> ParseLength(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return std::nullopt;
    std::uint64_t value = 0;
    const char* first = text->data();
    const char* last = first + text->size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// A temporary file of Files' replacing writes: "." + name + ".tmp-" + six characters.
bool IsReplacingWriteTemp(std::string_view name) {
    constexpr std::string_view mark = ".tmp-";
    if (name.size() < 2 + mark.size() + 6 || name.front() != '.')
        return false;
    return name.substr(name.size() - 6 - mark.size(), mark.size()) == mark;
}

bool IsPartialDownload(std::string_view name) {
    return name.size() > 1 + kPartSuffix.size() && name.front() == '.' && name.ends_with(kPartSuffix);
}

std::string Translated(const std::string& key) {
    auto* loc = LocalizationManager::Instance();
    return loc ? loc->GetLocalizedUIText(key) : std::string("Localized Text Not Found!");
}

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with) {
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

std::string DataDownloader::VideoWebURL(const std::string& videoName) const {
    return Files::PathJoin(urlVideoWebPath, engine::HttpRequest::EscapePathSegment(videoName));
}

bool DataDownloader::DownloadBatchRunning() const {
    return m_videosDownloadRunning.IsValid() && !m_videosDownloadRunning.IsDone();
}

void DataDownloader::RemoveStaleTemporaryFiles() {
    // At start nothing of ours is writing yet: every such file is left over.
    const std::string prefix = Files::PathJoin(GetPathBasedOnOS(), "");
    for (const std::string& path : Files::ListFiles(GetPathBasedOnOS())) {
        const std::string_view name = std::string_view(path).substr(prefix.size());
        if (!IsPartialDownload(name) && !IsReplacingWriteTemp(name))
            continue;
        if (auto removed = Files::Remove(path); removed)
            Log::Info("Removed a stale temporary file: " + std::string(name));
        else
            Log::Warning("Could not remove a stale temporary file: " + removed.error);
    }
}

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

bool DataDownloader::StartVideosDownloadRoutine() {
    if (!videosDownloadRoutine)
        return false;
    if (DownloadBatchRunning()) {
        // The running batch keeps its panel, its stop button and its files.
        Log::Info("Download already in progress!!! Break!");
        videosDownloadRoutine.reset();
        return false;
    }
    m_videosDownloadRunning = StartTask(std::move(*videosDownloadRoutine));
    videosDownloadRoutine.reset();
    return true;
}

engine::Task DataDownloader::DownloadAllVideos(std::vector<std::string> videoNames, bool overrideVideos,
                                               std::function<void()> retryDownload) {
    if (DownloadBatchRunning()) {
        Log::Info("Download already in progress!!! Break!");
        co_return;
    }
    engine::Task probe = CheckInternetConnection(true, [this](const std::string& status) {
        ShowInternetConnectionError(status, [] { engine::Screens::Load("BookSelectionScene"); });
    });
    co_await StartTask(std::move(probe));
    videosDownloadRoutine.emplace(StartDownloadingVideos(videoNames, overrideVideos));
    if (!m_internetAvailable)
        co_return;
    switch (engine::NetworkMonitor::Reachability()) {
    case engine::eNetworkReachability::ReachableViaCarrierDataNetwork: {
        auto size = std::make_shared<double>(0.0);
        // The names as the server knows them: one encoded path segment each.
        std::vector<std::string> onServer;
        for (const std::string& name : videoNames)
            onServer.push_back(engine::HttpRequest::EscapePathSegment(name));
        engine::Task query =
            GetFilesSize(onServer, [size](std::int64_t bytes) { *size = ConvertBytesToMegabytes(bytes); });
        co_await StartTask(std::move(query));
        if (appManager) {
            engine::Ref<DataDownloader> self(this);
            appManager->ShowMessageBox(
                "download_videos_permission_title_text", "download_videos_permission_message_text", "", [] {},
                "cancel_btn_text",
                [self] {
                    if (self)
                        self->StartVideosDownloadRoutine();
                },
                "confirm_btn_text", static_cast<std::int32_t>(*size));
        }
        co_return;
    }
    case engine::eNetworkReachability::ReachableViaLocalAreaNetwork: {
        if (!StartVideosDownloadRoutine())
            co_return;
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
    engine::Ref<engine::Node> ownPanel;
    if (appManager) {
        const bool panelWasOpen = static_cast<bool>(appManager->loadingPanel);
        appManager->ShowLoadingPanelWithProgressBar(false);
        if (!panelWasOpen)
            ownPanel = appManager->loadingPanel;
    }
    m_stopQuestion.Reset();
    auto report = std::make_shared<BatchReport>();
    const int count = static_cast<int>(videoNames.size());
    for (int i = 0; i < count; ++i) {
        const std::string& name = videoNames[static_cast<std::size_t>(i)];
        Log::Info("Name: " + name);
        const std::string path = Files::PathJoin(GetPathBasedOnOS(), name);
        Log::Info("Save dir: " + path);
        if (overrideVideos || !IsFileIsOnDevice(path)) {
            if (appManager)
                appManager->SetLoadingFileName(name, i + 1, count);
            co_await StartTask(DownloadAndSaveVideoToDevice(name, path, report));
            VideoFinishedDownloading.Invoke(name);
        } else {
            Log::Info("Video Exists on device");
        }
    }
    if (appManager) {
        // A stop question the batch outran goes, and the press aimed at it
        // with it; any other box (an error the reader has not read yet) stays.
        if (MessageBox* question = m_stopQuestion.Get())
            appManager->CloseMessageBoxSwallowingPress(*question);
        m_stopQuestion.Reset();
        if (ownPanel && appManager->loadingPanel.Get() == ownPanel.Get())
            appManager->CloseLoadingPanel(true);
        else
            appManager->CheckVideosDownloaded();
        ShowBatchErrors(*report);
    }
}

void DataDownloader::ShowBatchErrors(const BatchReport& report) {
    if (report.failed == 0 || !appManager)
        return;
    std::string addOn = report.firstError;
    if (report.attempted > 1)
        addOn += "\n" + ReplaceAll(ReplaceAll(Translated("videos_failed_count_text"), "{0}",
                                              std::to_string(report.failed)),
                                   "{1}", std::to_string(report.attempted));
    appManager->ShowMessageBox("error", "error", addOn, nullptr, "ok");
}

engine::Task DataDownloader::DownloadAndSaveVideoToDevice(std::string videoName, std::string saveDir,
                                                          std::shared_ptr<BatchReport> report) {
    ++report->attempted;
    auto fail = [report](std::string error) {
        Log::Warning("Video not saved:" + error);
        if (report->failed++ == 0)
            report->firstError = std::move(error);
    };
    Log::Info("Video Does not exist. Downloading video");
    if (!Files::IsPlainFileName(videoName)) {
        // Never fetched and never written: its name would lead out of the folder.
        fail(" while saving file: '" + saveDir + "' is not a plain file name in the device content folder");
        co_return;
    }
    const std::string url = VideoWebURL(videoName);
    const std::string temp = Files::PathJoin(GetPathBasedOnOS(), TempNameFor(videoName));
    auto outcome = std::make_shared<std::optional<std::string>>(); // empty: not reported; "": whole
    engine::Task transfer = DownloadVideo(url, temp, [outcome](bool ok, const std::string& error) {
        *outcome = ok ? std::string() : error;
    });
    co_await std::move(transfer);
    if (!outcome->has_value())
        co_return; // refused or cancelled: nothing of ours to clean up
    if (!(*outcome)->empty()) {
        Files::Remove(temp);
        fail(" while downloading video: " + **outcome);
        co_return;
    }
    if (auto moved = Files::Rename(temp, saveDir); !moved) {
        Files::Remove(temp);
        fail(" while saving file: " + moved.error);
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
            // Cancelled: the request was aborted and released. The network
            // thread may still write the file until the aborted transfer is
            // done, so the file goes only after that, unless a new download
            // of the same video has taken it over meanwhile.
            co_await *request;
            if (!(videoDownloadRequest && videoDownloadRequest->Url() == videoUrl))
                Files::Remove(tempPath);
            co_return;
        }
    }
    std::string error;
    if (request->Result() != engine::eHttpResult::Success) {
        error = request->Error();
    } else if (request->ResponseCode() != 200) {
        // A 304 or another answer without the video in it.
        error = "the server answered " + std::to_string(request->ResponseCode()) + " instead of the video";
    } else {
        const std::uint64_t received = Files::FileSize(tempPath).value_or(0);
        std::optional<std::uint64_t> expected = ParseLength(request->GetResponseHeader("Content-Length"));
        if (!expected && received > 0) {
            // No length in the answer (a body ended by closing the
            // connection, or chunked): the length a HEAD reports decides.
            auto head = engine::HttpRequest::Head(videoUrl);
            head->SetTimeout(10);
            videoDownloadRequest = head;
            head->Send();
            co_await *head;
            if (videoDownloadRequest != head) {
                if (!(videoDownloadRequest && videoDownloadRequest->Url() == videoUrl))
                    Files::Remove(tempPath);
                co_return; // cancelled meanwhile
            }
            if (head->Result() == engine::eHttpResult::Success)
                expected = ParseLength(head->GetResponseHeader("Content-Length"));
        }
        if (received == 0)
            error = "the server sent an empty answer";
        else if (!expected)
            error = "the server did not say how long the video is";
        else if (received != *expected)
            error = "the transfer was cut: " + std::to_string(received) + " of " + std::to_string(*expected) +
                    " bytes";
    }
    Log::Info("Video Downloaded");
    videoDownloadRequest.reset();
    if (result)
        result(error.empty(), error);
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
    if (DownloadBatchRunning())
        m_stopQuestion = appManager->messageBox;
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
    m_stopQuestion.Reset();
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
    if (!Files::IsPlainFileName(videoName)) {
        // It could name a path beside the videos, on the device or the server.
        Log::Error("Video not played: '" + videoName + "' is not a plain file name");
        if (appManager)
            appManager->ShowMessageBox("error", "error",
                                       " while streaming video: '" + videoName + "' is not a plain file name",
                                       nullptr, "ok");
        co_return;
    }
    const std::string path = Files::PathJoin(GetPathBasedOnOS(), videoName);
    if (IsFileIsOnDevice(path)) {
        Log::Info("Video exists on Device! Using local URL");
        if (action)
            action(path);
        co_return;
    }
    Log::Info("Video does not exists on Device! Stream video from web!");
    const std::string stream = VideoWebURL(videoName);
    engine::Task probe = CheckInternetConnection(true, [action, stream](const std::string& status) {
        if (!action)
            return;
        if (status == "no internet" || status == "no server")
            action(status);
        else
            action(stream);
    });
    co_await StartTask(std::move(probe));
}
