// The video side of DataDownloader: a book's videos, or one of them, are
// downloaded one after another into the device content folder behind a
// progress panel, after a size question on carrier data; and the player
// learns whether to play the device copy or the stream.
//
// A download streams into ".<name>.part" in the device content folder and
// is renamed over the video's name only once the whole video is there: a
// 200 (or, resumed, a 206) whose body is not empty and as long as the file
// (its Content-Length, its Content-Range total, or what a HEAD reports). So
// a video appears on the device only complete, and memory does not grow
// with the file.
//
// A cut transfer is resumed: beside the part, ".<name>.part.json" keeps
// the server's validator (ETag, else Last-Modified) and the whole length,
// written as soon as the answer's head has come; the next transfer asks
// for the rest with Range and If-Range, so that a changed file comes whole
// (200) instead. A transfer that drops mid-way is retried after the pauses
// of videoRetryPauses (1, 2, 4 s) before it counts as failed, and so is one
// that crawls (below videoStallBytesPerSecond for videoStallSeconds); a stop
// or a killed app leaves the part for later. A part is given up at start
// when it is untouched for partMaxAgeSeconds, and once the catalogue is
// known when no book lists its video any more.
//
// A body without a declared length (none in the answer nor in a HEAD) is
// kept only when the transfer ended without an error and the file reads as
// the video the book needs (MediaProbe, off the main thread).
//
// A batch's size queries run several at a time; its first transfer starts
// as soon as the space check can be decided. Before a batch starts, the data
// folder must have room for what it will fetch plus a margin; a write that
// still finds the disk full ends the batch with the same message.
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
// Tasks that take a callback are named before they are awaited (see engine/core/Task.h, "g++ 12").

#include "app/AppManager.h"
#include "app/MessageBox.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/FrameBudget.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/io/Files.h"
#include "engine/io/JsonMapper.h"
#include "engine/media/GstInit.h"
#include "engine/media/MediaProbe.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/NetworkMonitor.h"
#include "engine/sys/BackgroundJob.h"
#include "localization/LocalizationManager.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <set>

using engine::Files;
using engine::Log;

namespace {

constexpr std::string_view kPartSuffix = ".part";

std::string TempNameFor(const std::string& videoName) {
    return "." + videoName + std::string(kPartSuffix);
}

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

constexpr std::string_view kSidecarSuffix = ".json";
constexpr std::uint64_t kMegabyte = 1024 * 1024;

// What a part needs to be resumed: which file, which version, how long.
struct Sidecar {
    std::string url;
    std::string validator;
    std::uint64_t length = 0;
};

std::string SidecarPathFor(const std::string& partPath) {
    return partPath + std::string(kSidecarSuffix);
}

std::optional<Sidecar> ReadSidecar(const std::string& path) {
    const auto text = Files::ReadAllText(path);
    if (!text)
        return std::nullopt;
    const auto json = engine::ParseJson(*text);
    if (!json || !json->is_object())
        return std::nullopt;
    const auto url = json->find("url");
    const auto validator = json->find("validator");
    const auto length = json->find("length");
    if (url == json->end() || !url->is_string() || validator == json->end() || !validator->is_string() ||
        length == json->end() || !length->is_number_unsigned())
        return std::nullopt;
    Sidecar out{url->get<std::string>(), validator->get<std::string>(), length->get<std::uint64_t>()};
    if (out.validator.empty() || out.length == 0)
        return std::nullopt;
    return out;
}

engine::FileResult WriteSidecar(const std::string& path, const Sidecar& sidecar) {
    const engine::Json json = {
        {"url", sidecar.url}, {"validator", sidecar.validator}, {"length", sidecar.length}};
    return Files::WriteAllText(path, json.dump());
}

// The sidecar of a part that can be resumed: it fits the part (which is
// shorter than the whole) and, when `url` is given, names that address.
std::optional<Sidecar> Resumable(const std::string& partPath, const std::string& url = {}) {
    const auto size = Files::FileSize(partPath);
    auto sidecar = ReadSidecar(SidecarPathFor(partPath));
    if (!size || *size == 0 || !sidecar || *size >= sidecar->length || (!url.empty() && sidecar->url != url))
        return std::nullopt;
    return sidecar;
}

// The whole length from "Content-Range: bytes a-b/total".
std::optional<std::uint64_t> RangeTotal(const std::optional<std::string>& contentRange) {
    if (!contentRange)
        return std::nullopt;
    const auto slash = contentRange->rfind('/');
    if (slash == std::string::npos)
        return std::nullopt;
    return ParseLength(contentRange->substr(slash + 1));
}

std::string Megabytes(std::uint64_t bytes, bool roundUp) {
    return std::to_string(roundUp ? (bytes + kMegabyte - 1) / kMegabyte : bytes / kMegabyte);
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

// The book that lists `videoName`: the open one first, then the catalogue's.
BookItemPtr BookListing(const std::string& videoName, const std::shared_ptr<BooksData>& books) {
    auto lists = [&videoName](const BookItemPtr& book) {
        return book &&
               std::find(book->video_ru.begin(), book->video_ru.end(), videoName) != book->video_ru.end();
    };
    if (auto* app = AppManager::Instance(); app && lists(app->CurrentBook))
        return app->CurrentBook;
    if (books)
        for (const auto& book : books->books)
            if (lists(book))
                return book;
    return nullptr;
}

} // namespace

std::string DataDownloader::SizeText(std::uint64_t bytes, bool roundUp) {
    if (bytes < kMegabyte) {
        const std::uint64_t kb = std::max<std::uint64_t>(1, roundUp ? (bytes + 1023) / 1024 : bytes / 1024);
        return ReplaceAll(Translated("size_kilobytes_text"), "{0}", std::to_string(kb));
    }
    return ReplaceAll(Translated("size_megabytes_text"), "{0}", Megabytes(bytes, roundUp));
}

std::string DataDownloader::SizeQuestionText(std::uint64_t bytes, std::size_t unknown, std::size_t asked,
                                             std::int32_t& megabytes) {
    // What is known is said: whole megabytes as the box appends them,
    // kilobytes below one, "at least" when some sizes are missing, and no
    // size at all when none answered.
    megabytes = 0;
    if (asked == 0 || (unknown > 0 && unknown == asked))
        return {};
    if (unknown > 0)
        return ReplaceAll(Translated("size_at_least_text"), "{0}", SizeText(bytes, false));
    if (bytes >= kMegabyte) {
        megabytes = static_cast<std::int32_t>(ConvertBytesToMegabytes(static_cast<std::int64_t>(bytes)));
        return {};
    }
    return SizeText(bytes, true);
}

std::optional<int> DataDownloader::ResumablePercent(const std::string& videoName) const {
    if (!Files::IsPlainFileName(videoName))
        return std::nullopt;
    const std::string part = Files::PathJoin(GetPathBasedOnOS(), TempNameFor(videoName));
    const auto sidecar = Resumable(part, VideoWebURL(videoName));
    if (!sidecar)
        return std::nullopt;
    const std::uint64_t have = Files::FileSize(part).value_or(0);
    return static_cast<int>(have * 100 / sidecar->length);
}

void DataDownloader::RemovePartsNotIn(const BooksData& data) {
    // The folder first: it seldom holds a part, and then a big catalogue is
    // not walked at all. Otherwise the walk looks for the parts' videos only
    // and ends once each is found.
    const std::string folder = GetPathBasedOnOS();
    const std::string prefix = Files::PathJoin(folder, "");
    std::map<std::string, std::string> unlisted; // video name -> its part's path
    for (const std::string& path : Files::ListFiles(folder)) {
        const std::string name = path.substr(prefix.size());
        if (!IsPartialDownload(name) || path == m_currentPart)
            continue;
        unlisted.emplace(name.substr(1, name.size() - 1 - kPartSuffix.size()), path);
    }
    for (auto book = data.books.begin(); book != data.books.end() && !unlisted.empty(); ++book)
        if (*book)
            for (const std::string& video : (*book)->video_ru)
                unlisted.erase(video);
    for (const auto& [video, path] : unlisted) {
        Files::Remove(path);
        Files::Remove(SidecarPathFor(path));
        Log::Info("Removed a partial download of a video no book lists any more: " +
                  path.substr(prefix.size()));
    }
}

std::string DataDownloader::VideoWebURL(const std::string& videoName) const {
    return Files::PathJoin(urlVideoWebPath, engine::HttpRequest::EscapePathSegment(videoName));
}

bool DataDownloader::DownloadBatchRunning() const {
    return m_videosDownloadRunning.IsValid() && !m_videosDownloadRunning.IsDone();
}

void DataDownloader::RemoveStaleTemporaryFiles() {
    // At start nothing of ours is writing yet: every such file is left over.
    const std::string folder = GetPathBasedOnOS();
    const std::string prefix = Files::PathJoin(folder, "");
    const auto files = Files::ListFiles(folder);
    auto present = [&files](const std::string& path) {
        return std::find(files.begin(), files.end(), path) != files.end();
    };
    auto remove = [&prefix](const std::string& path) {
        const std::string name = path.substr(prefix.size());
        if (auto removed = Files::Remove(path); removed)
            Log::Info("Removed a stale temporary file: " + name);
        else
            Log::Warning("Could not remove a stale temporary file: " + removed.error);
    };
    for (const std::string& path : files) {
        const std::string name = path.substr(prefix.size());
        if (IsReplacingWriteTemp(name)) {
            remove(path);
        } else if (IsPartialDownload(name)) {
            // Kept only when it can be resumed and its video is not whole already.
            const std::string video = name.substr(1, name.size() - 1 - kPartSuffix.size());
            const auto stamp = Files::Stamp(path);
            const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            const bool untouched =
                stamp && static_cast<double>(now - stamp->modifiedNs) / 1e9 > partMaxAgeSeconds;
            if (Resumable(path) && !present(Files::PathJoin(folder, video)) && !untouched) {
                Log::Info("Kept a partial download to resume: " + name);
                continue;
            }
            remove(path);
            if (present(SidecarPathFor(path)))
                remove(SidecarPathFor(path));
        } else if (name.ends_with(std::string(kPartSuffix) + std::string(kSidecarSuffix)) &&
                   name.front() == '.') {
            const std::string part = path.substr(0, path.size() - kSidecarSuffix.size());
            if (!present(part))
                remove(path);
        }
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
        std::uint64_t known = 0;
        std::size_t unknown = 0;
        engine::Task query =
            QueryVideoSizes(videoNames, [&](const std::string&, std::optional<std::uint64_t> length) {
                if (length)
                    known += *length;
                else
                    ++unknown;
            });
        co_await StartTask(std::move(query));
        std::int32_t megabytes = 0;
        const std::string sizeText = SizeQuestionText(known, unknown, videoNames.size(), megabytes);
        if (appManager) {
            engine::Ref<DataDownloader> self(this);
            appManager->ShowMessageBox(
                "download_videos_permission_title_text", "download_videos_permission_message_text", sizeText,
                [] {}, "cancel_btn_text",
                [self] {
                    if (self)
                        self->StartVideosDownloadRoutine();
                },
                "confirm_btn_text", megabytes);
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
            appManager->ShowMessageBox(
                "error_text", "no_internet_access_text", "", [] {}, "cancel_btn_text", retryDownload,
                "retry_text");
        co_return;
    }
}

engine::Task DataDownloader::StartDownloadingVideos(std::vector<std::string> videoNames,
                                                    bool overrideVideos) {
    engine::Ref<engine::Node> ownPanel;
    if (appManager) {
        const bool panelWasOpen = static_cast<bool>(appManager->loadingPanel);
        appManager->ShowLoadingPanelWithProgressBar(false);
        if (!panelWasOpen)
            ownPanel = appManager->loadingPanel;
    }
    m_stopQuestion.Reset();
    auto report = std::make_shared<BatchReport>();
    auto closeOwnPanel = [this, &ownPanel] {
        if (!appManager)
            return;
        if (MessageBox* question = m_stopQuestion.Get())
            appManager->CloseMessageBoxSwallowingPress(*question);
        m_stopQuestion.Reset();
        if (ownPanel && appManager->loadingPanel.Get() == ownPanel.Get())
            appManager->CloseLoadingPanel(true);
        else
            appManager->CheckVideosDownloaded();
    };

    auto enough = std::make_shared<bool>(true);
    engine::Task spaceCheck = CheckSpaceForVideos(videoNames, overrideVideos, report, enough);
    co_await StartTask(std::move(spaceCheck));
    if (!*enough) {
        // Nothing starts; the message says how much room it takes.
        closeOwnPanel();
        ShowNotEnoughSpace(report->bytesStillNeeded);
        co_return;
    }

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
            if (report->outOfSpace) {
                // The rest would not fit either: the batch ends here, its
                // part kept for a later resume.
                for (int k = i + 1; k < count; ++k)
                    if (auto it = report->sizes.find(videoNames[static_cast<std::size_t>(k)]);
                        it != report->sizes.end())
                        report->bytesStillNeeded += it->second;
                break;
            }
        } else {
            Log::Info("Video Exists on device");
        }
    }
    // A stop question the batch outran goes, and the press aimed at it with
    // it; any other box (an error the reader has not read yet) stays.
    closeOwnPanel();
    if (report->outOfSpace)
        ShowNotEnoughSpace(report->bytesStillNeeded);
    else
        ShowBatchErrors(*report);
}

engine::Task DataDownloader::QueryVideoSizes(
    std::vector<std::string> videoNames,
    std::function<void(const std::string&, std::optional<std::uint64_t>)> answer) {
    // Every query is handed to the network thread at once; it runs a few of
    // them at a time per server, and each frame takes all that ended.
    struct Query {
        std::string name;
        engine::HttpRequestPtr request;
    };
    std::vector<Query> out;
    out.reserve(videoNames.size());
    engine::FrameBudget budget; // a long list is sent over a few frames
    for (const std::string& name : videoNames) {
        auto head = engine::HttpRequest::Head(VideoWebURL(name));
        head->SetTimeout(videoSizeQueryTimeout);
        head->SetMaxPerServer(kSizeQueriesPerServer);
        head->Send();
        out.push_back({name, std::move(head)});
        if (budget.Spent())
            co_await engine::NextFrame();
    }
    std::size_t next = 0; // answers are taken in list order
    while (next < out.size()) {
        while (next < out.size() && out[next].request->IsDone()) {
            const auto& head = out[next].request;
            if (!head->Succeeded())
                Log::Info("Error While Getting Length: " + head->Error());
            const auto length =
                head->Succeeded() ? ParseLength(head->GetResponseHeader("Content-Length")) : std::nullopt;
            answer(out[next].name, length);
            out[next].request.reset();
            ++next;
        }
        if (next < out.size())
            co_await *out[next].request;
    }
}

engine::Task DataDownloader::CheckSpaceForVideos(std::vector<std::string> videoNames, bool overrideVideos,
                                                 std::shared_ptr<BatchReport> report,
                                                 std::shared_ptr<bool> enough) {
    std::vector<std::string> ask;
    // The folder is listed once for the whole list, as IsFileIsOnDevice lists it.
    const auto listed = Files::ListFiles(GetPathBasedOnOS());
    const std::set<std::string> onDevice(listed.begin(), listed.end());
    for (const std::string& name : videoNames) {
        const std::string path = Files::PathJoin(GetPathBasedOnOS(), name);
        if ((!overrideVideos && onDevice.count(path)) || !Files::IsPlainFileName(name) ||
            report->sizes.count(name))
            continue;
        ask.push_back(name);
    }
    if (ask.empty())
        co_return;
    const auto free = Files::FreeSpace(GetPathBasedOnOS());
    if (!free) {
        Log::Warning("The free space of the device content folder is unknown; the download goes ahead");
        co_return;
    }
    // Decided once all sizes are in, so that a refusal names the whole need.
    std::uint64_t total = 0;
    bool known = true;
    engine::Task query =
        QueryVideoSizes(ask, [&](const std::string& name, std::optional<std::uint64_t> length) {
            if (!length) {
                known = false; // its own transfer will tell
                return;
            }
            // What a resumable part already holds need not be fetched again.
            std::uint64_t still = *length;
            const std::string part = Files::PathJoin(GetPathBasedOnOS(), TempNameFor(name));
            if (auto sidecar = Resumable(part, VideoWebURL(name)); sidecar && sidecar->length == *length)
                still -= Files::FileSize(part).value_or(0);
            report->sizes[name] = still;
            total += still;
        });
    co_await StartTask(std::move(query));
    Log::Info("Space check: " + std::to_string(total) + " bytes to fetch" +
              (known ? "" : " (some sizes unknown)") + ", " + std::to_string(*free) + " bytes free");
    if (total > 0 && total + freeSpaceMarginBytes > *free) {
        *enough = false;
        report->bytesStillNeeded = total;
    }
}

void DataDownloader::ShowNotEnoughSpace(std::uint64_t toFetchBytes) {
    const std::uint64_t free = Files::FreeSpace(GetPathBasedOnOS()).value_or(0);
    Log::Warning("Not enough space: " + std::to_string(toFetchBytes) + " bytes to fetch, " +
                 std::to_string(free) + " bytes free, " + std::to_string(freeSpaceMarginBytes) +
                 " bytes kept free");
    if (appManager)
        appManager->ShowMessageBox(
            "error", "not_enough_space_text", "", nullptr, "ok", nullptr, std::nullopt, 0,
            {SizeText(toFetchBytes, true), SizeText(free, false), SizeText(freeSpaceMarginBytes, true)});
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
    const std::uint64_t stopsBefore = m_downloadsCancelled;
    for (std::size_t attempt = 0;; ++attempt) {
        auto outcome = std::make_shared<TransferOutcome>();
        engine::Task transfer = DownloadVideo(url, temp, outcome);
        co_await std::move(transfer);
        if (!outcome->reported)
            co_return; // refused or stopped: the part stays for later
        if (outcome->whole) {
            if (auto moved = Files::Rename(temp, saveDir); !moved) {
                Files::Remove(temp);
                fail(" while saving file: " + moved.error);
            }
            Files::Remove(SidecarPathFor(temp));
            co_return;
        }
        if (outcome->outOfSpace) {
            Log::Warning("Video not saved: the device is full; the part is kept");
            report->outOfSpace = true;
            report->bytesStillNeeded += outcome->missingBytes;
            co_return;
        }
        if (outcome->dropped && attempt < videoRetryPauses.size()) {
            const double pause = videoRetryPauses[attempt];
            Log::Info("The transfer was cut (" + outcome->error + "); trying again in " +
                      std::to_string(pause) + " s");
            co_await engine::WaitForSeconds(pause);
            if (m_downloadsCancelled != stopsBefore)
                co_return;
            continue;
        }
        // Given up: a part that can be resumed stays for the next download.
        if (!Resumable(temp, url)) {
            Files::Remove(temp);
            Files::Remove(SidecarPathFor(temp));
        }
        fail(" while downloading video: " + outcome->error);
        co_return;
    }
}

engine::Task DataDownloader::DownloadVideo(std::string videoUrl, std::string tempPath,
                                           std::shared_ptr<TransferOutcome> outcome) {
    if (videoDownloadRequest) {
        Log::Info("Download already in progress!!! Break!");
        co_return;
    }
    const std::string sidecarPath = SidecarPathFor(tempPath);
    const std::optional<Sidecar> resume = Resumable(tempPath, videoUrl);
    const std::uint64_t from = resume ? Files::FileSize(tempPath).value_or(0) : 0;
    auto request = engine::HttpRequest::Get(videoUrl);
    if (resume) {
        Log::Info("Resuming the download at byte " + std::to_string(from) + " of " +
                  std::to_string(resume->length));
        request->SetRequestHeader("Range", "bytes=" + std::to_string(from) + "-");
        request->SetRequestHeader("If-Range", resume->validator);
        request->SetDownloadFile(tempPath, from);
    } else {
        Files::Remove(tempPath);
        Files::Remove(sidecarPath);
        request->SetDownloadFile(tempPath);
    }
    // A transfer that crawls is cut, so that the retries and then the
    // error path take over instead of a bar that stands still.
    request->SetLowSpeedLimit(videoStallBytesPerSecond, videoStallSeconds);
    videoDownloadRequest = request;
    m_currentPart = tempPath;
    request->Send();

    // Learns from the answer's head what the part now is, and keeps the
    // sidecar to match, so that a cut at any later moment can be resumed.
    bool headSeen = false;
    std::optional<std::uint64_t> fullLength;
    auto onHead = [&] {
        headSeen = true;
        const long code = request->ResponseCode();
        if (code == 206 && resume) {
            fullLength = RangeTotal(request->GetResponseHeader("Content-Range"));
        } else if (code == 200) {
            fullLength = ParseLength(request->GetResponseHeader("Content-Length"));
            std::string validator = request->GetResponseHeader("ETag").value_or("");
            if (validator.empty())
                validator = request->GetResponseHeader("Last-Modified").value_or("");
            if (fullLength && !validator.empty()) {
                if (auto written = WriteSidecar(sidecarPath, {videoUrl, validator, *fullLength}); !written)
                    Log::Warning("The download cannot be resumed if cut: " + written.error);
            } else {
                Files::Remove(sidecarPath); // no version to resume against
            }
        }
    };
    while (!request->IsDone()) {
        if (!headSeen && request->HeadReceived())
            onHead();
        if (appManager) {
            const float progress =
                fullLength && *fullLength > 0 && request->ResponseCode() == 206
                    ? static_cast<float>(static_cast<double>(from + request->DownloadedBytes()) /
                                         static_cast<double>(*fullLength))
                    : request->DownloadProgress();
            appManager->UpdateLoadingPanel(progress);
        }
        co_await engine::NextFrame();
        if (videoDownloadRequest != request) {
            // Stopped: the request was aborted and released. The network
            // thread may still write the part until the aborted transfer is
            // done; then the part stays for a later resume if it can be
            // resumed, unless a new download of the video has taken it over.
            co_await *request;
            if (!Resumable(tempPath, videoUrl) &&
                !(videoDownloadRequest && videoDownloadRequest->Url() == videoUrl)) {
                Files::Remove(tempPath);
                Files::Remove(sidecarPath);
            }
            if (m_currentPart == tempPath)
                m_currentPart.clear();
            co_return;
        }
    }
    if (!headSeen && request->HeadReceived())
        onHead(); // a transfer over within a frame, cut ones too

    const long code = request->ResponseCode();
    const std::uint64_t received = Files::FileSize(tempPath).value_or(0);
    auto startOver = [&] {
        Files::Remove(tempPath);
        Files::Remove(sidecarPath);
    };
    if (request->Result() != engine::eHttpResult::Success) {
        outcome->error = request->Error();
        if (request->FileErrorCode() == ENOSPC) {
            outcome->outOfSpace = true;
            if (fullLength && *fullLength > received)
                outcome->missingBytes = *fullLength - received;
        } else if (request->Result() == engine::eHttpResult::ConnectionError) {
            outcome->dropped = true; // the part and its sidecar stay: the retry resumes
        } else if (request->Result() == engine::eHttpResult::DataProcessingError) {
            startOver(); // the answer did not continue the part
            outcome->dropped = true;
        } else {
            // An HTTP error: the file is gone or refused; a range that no
            // longer fits (416) is worth one fresh try.
            outcome->dropped = code == 416 && resume;
            startOver();
        }
    } else if (code != 200 && !(code == 206 && resume)) {
        // A 304 or another answer without the video in it.
        outcome->error = "the server answered " + std::to_string(code) + " instead of the video";
        startOver();
    } else {
        std::optional<std::uint64_t> expected = fullLength;
        if (!expected && received > 0) {
            // No length in the answer (a body ended by closing the
            // connection, or chunked): the length a HEAD reports decides.
            auto head = engine::HttpRequest::Head(videoUrl);
            head->SetTimeout(10);
            videoDownloadRequest = head;
            head->Send();
            co_await *head;
            if (videoDownloadRequest != head) {
                if (m_currentPart == tempPath)
                    m_currentPart.clear();
                co_return; // stopped meanwhile
            }
            if (head->Result() == engine::eHttpResult::Success)
                expected = ParseLength(head->GetResponseHeader("Content-Length"));
        }
        std::optional<std::string> unreadable;
        if (received > 0 && !expected) {
            // Nothing tells the length: the file itself must show that it
            // is the whole video.
            const std::uint64_t stops = m_downloadsCancelled;
            auto why = std::make_shared<std::optional<std::string>>();
            engine::Task check = CheckUndeclaredLengthVideo(tempPath, why);
            co_await StartTask(std::move(check));
            if (m_downloadsCancelled != stops) {
                if (m_currentPart == tempPath)
                    m_currentPart.clear();
                co_return; // stopped meanwhile
            }
            unreadable = *why;
        }
        if (received == 0) {
            outcome->error = "the server sent an empty answer";
            startOver();
        } else if (!expected && unreadable) {
            outcome->error =
                "the server did not say how long the video is, and the file that came is not the "
                "whole video: " +
                *unreadable;
            startOver();
        } else if (!expected) {
            Log::Info("The video came without a declared length and reads as whole");
            outcome->whole = true;
        } else if (received < *expected) {
            outcome->error = "the transfer was cut: " + std::to_string(received) + " of " +
                             std::to_string(*expected) + " bytes";
            outcome->dropped = true;
        } else if (received > *expected) {
            outcome->error = "the server sent " + std::to_string(received) + " bytes for a video of " +
                             std::to_string(*expected);
            startOver();
        } else {
            outcome->whole = true;
        }
    }
    outcome->reported = true;
    Log::Info("Video Downloaded");
    videoDownloadRequest.reset();
    m_currentPart.clear();
}

engine::Task DataDownloader::CheckUndeclaredLengthVideo(std::string path,
                                                        std::shared_ptr<std::optional<std::string>> why) {
    // The tracks the player needs: Russian, Uzbek, English, and Japanese
    // for a book with a Japanese title.
    std::size_t tracks = 3;
    // The part is ".<name>.part".
    const std::string partName = std::filesystem::path(Files::ToLocalPath(path)).filename().string();
    const std::string name = partName.substr(1, partName.size() - 1 - kPartSuffix.size());
    if (const BookItemPtr book = BookListing(name, booksData); book && book->IsJapanese())
        tracks = 4;
    auto job = engine::BackgroundJob<std::optional<std::string>>::Run(
        [path = Files::ToLocalPath(path), tracks]() -> std::optional<std::string> {
            std::string reason;
            if (!engine::MediaProbe::BoxesReachTheEnd(path, &reason))
                return reason;
            if (!engine::EnsureGstInit(&reason))
                return "it cannot be read: " + reason;
            engine::MediaProbe probe;
            const auto media = probe.Probe(path, &reason);
            if (!media)
                return "it cannot be read: " + reason;
            if (media->videoStreams == 0 || media->stillImage)
                return std::string("it has no picture");
            if (media->audio.size() < tracks)
                return "it has " + std::to_string(media->audio.size()) + " audio tracks of the " +
                       std::to_string(tracks) + " the book needs";
            return std::nullopt;
        });
    co_await job;
    *why = job.Take();
}

void DataDownloader::ShowMessageToCancelDownload() {
    if (!appManager)
        return;
    engine::Ref<DataDownloader> self(this);
    // A part that can be resumed is not lost by a stop: the question says so.
    const bool resumable = !m_currentPart.empty() && Resumable(m_currentPart).has_value();
    appManager->ShowMessageBox(
        "stop_download_text",
        resumable ? "stop_download_resumable_message_text" : "stop_download_message_text", "", [] {},
        "cancel_btn_text",
        [self] {
            if (self)
                self->CancelDownloadingVideos();
        },
        "confirm_btn_text");
    if (DownloadBatchRunning())
        m_stopQuestion = appManager->messageBox;
}

void DataDownloader::CancelDownloadingVideos() {
    ++m_downloadsCancelled;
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

bool DataDownloader::CheckIfAllVideosExistOnDevice(const std::string&,
                                                   const std::vector<std::string>& videoNames) const {
    for (const auto& name : videoNames)
        if (!IsFileIsOnDevice(Files::PathJoin(GetPathBasedOnOS(), name)))
            return false;
    return true;
}

engine::Task DataDownloader::GetWebOrDeviceURL(std::string videoName,
                                               std::function<void(const std::string&)> action) {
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
