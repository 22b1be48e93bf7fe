#include "catalogue/DataDownloader.h"

#include "app/AppManager.h"
#include "app/AppSingleton.h"
#include "engine/core/FrameBudget.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/io/Files.h"
#include "engine/net/HttpRequest.h"
#include "engine/sys/BackgroundJob.h"
#include "engine/sys/ThreadPool.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "localization/LocalizationManager.h"
#include <malloc.h>

using engine::Log;

namespace {

// The parser's buffers of a big catalogue are freed on a worker, whose heap
// would keep them; hand them back to the system.
void ReturnFreedMemory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

// A catalogue copy read off the main thread, with the icon names of the
// version read (when the file did not change while it was read).
struct CopyReading {
    CatalogueReading reading;
    std::optional<CopyIconNames> icons;
};

engine::BackgroundJob<CopyReading> ReadCopyInBackground(const std::string& path, const std::string& base) {
    return engine::BackgroundJob<CopyReading>::Run([path, base] {
        CopyReading out;
        const auto before = engine::Files::Stamp(path);
        out.reading = ReadCatalogueFile(engine::Files::ToLocalPath(path));
        ReturnFreedMemory();
        const auto after = engine::Files::Stamp(path);
        if (out.reading.data && before && after && *before == *after) {
            out.icons = DataDownloader::IconNamesOf(*out.reading.data, base);
            out.icons->stamp = *after;
        }
        return out;
    });
}

} // namespace

void DataDownloader::OnCreate() {
    if (!ClaimAppSingleton(s_instance, *this))
        return;
    m_isReady = true;
    appManager = AppManager::Instance();
    RemoveStaleTemporaryFiles();
    // A download copy a killed run left behind (the catalogue download
    // removes it when it ends).
    if (const std::string dummy = engine::Files::PathJoin(GetPathBasedOnOS(), "booksDataDummy.json");
        IsFileIsOnDevice(dummy)) {
        if (auto removed = engine::Files::Remove(dummy); removed)
            Log::Info("Removed a stale temporary file: booksDataDummy.json");
        else
            Log::Warning("Could not remove a stale temporary file: " + removed.error);
    }
    const std::string copy = engine::Files::PathJoin(GetPathBasedOnOS(), "booksData.json");
    const auto stamp = IsFileIsOnDevice(copy) ? engine::Files::Stamp(copy) : std::nullopt;
    if (stamp && stamp->size > kSmallCatalogueBytes) {
        // A big copy is read off the main thread before the check decides;
        // until then something is in progress.
        m_isReady = false;
        StartTask(CheckBigCopyThenRefresh(copy));
        return;
    }
    if (CheckIfBooksLoadedAndSavedToDevice()) {
        m_isReady = false;
        StartDownloadingAllFiles();
    }
}

engine::Task DataDownloader::CheckBigCopyThenRefresh(std::string copy) {
    auto job = ReadCopyInBackground(copy, urlVideoWebPath);
    co_await job;
    CopyReading read = job.Take();
    if (read.icons) {
        m_copyIcons = std::move(read.icons);
    } else if (!read.reading.data) {
        // Not a catalogue: the check answers from the stamp alone.
        if (const auto stamp = engine::Files::Stamp(copy)) {
            m_copyIcons = CopyIconNames{};
            m_copyIcons->stamp = *stamp;
        }
    }
    if (CheckIfBooksLoadedAndSavedToDevice()) {
        StartDownloadingAllFiles();
        co_return;
    }
    m_isReady = true;
}

void DataDownloader::StartDownloadingAllFiles() {
    if (downloadURL.empty()) {
        Log::Error("No download URL set!");
        m_isReady = true; // no refresh will run: nothing to wait for
        return;
    }
    StartTask(DownloadBooksData(false, false, [](bool) {}));
}

engine::Task DataDownloader::DownloadBooksData(bool, bool redownloadingBooks,
                                               std::function<void(bool)> action) {
    if (m_isReady && !redownloadingBooks)
        co_return;
    // The probe runs on the singleton and may outlive this task (when a
    // screen runs it and is left), so its answer goes into shared state.
    auto status = std::make_shared<std::string>("connected");
    // Named before it is awaited (see engine/core/Task.h, "g++ 12").
    auto probe = CheckInternetConnection(false, [status](const std::string& s) { *status = s; });
    co_await StartTask(std::move(probe));
    if (*status == "connected") {
        auto stored = std::make_shared<bool>(false);
        auto download = DownloadBooksDataJSON([stored](bool ok) { *stored = ok; });
        co_await StartTask(std::move(download));
        if (action)
            action(*stored);
        co_return;
    }
    filePath = engine::Files::PathJoin(GetPathBasedOnOS(), "booksData.json");
    if (IsFileIsOnDevice(filePath)) {
        co_await StartTask(RetirieveBooksData(false));
        if (action)
            action(true);
        co_return;
    }
    Log::Info("Not on device and no internet!!!!");
    ShowInternetConnectionError(*status, nullptr);
    if (action)
        action(false);
}

namespace {
// Clears a flag when the frame that holds it ends, however it ends.
struct FlagGuard {
    bool& flag;
    ~FlagGuard() { flag = false; }
};
} // namespace

engine::Task DataDownloader::DownloadBooksDataJSON(std::function<void(bool)> done) {
    // One catalogue download at a time: a second one waits for the first
    // rather than writing the download copy while it is being written.
    co_await engine::WaitUntil([this] { return !m_catalogueDownloadRunning; });
    m_catalogueDownloadRunning = true;
    FlagGuard guard{m_catalogueDownloadRunning};
    auto report = [&done](bool ok) {
        if (done)
            done(ok);
    };

    const std::string dummyPath = engine::Files::PathJoin(GetPathBasedOnOS(), "booksDataDummy.json");
    filePath = engine::Files::PathJoin(GetPathBasedOnOS(), "booksData.json");
    // Asked only if it changed since the copy on the device, when the copy
    // is there and its version is known; a 304 then means "use the copy".
    std::optional<StoredValidators::Entry> copyVersion;
    if (IsFileIsOnDevice(filePath))
        copyVersion = Validators().Get("booksData.json");
    engine::HttpRequestPtr request;
    for (;;) {
        // A download copy left from an earlier run is never taken for this body.
        engine::Files::Remove(dummyPath);
        request = engine::HttpRequest::Get(downloadURL);
        request->SetDownloadFile(dummyPath);
        request->SetTimeout(catalogueTimeoutSeconds);
        if (copyVersion && !copyVersion->etag.empty())
            request->SetRequestHeader("If-None-Match", copyVersion->etag);
        if (copyVersion && !copyVersion->lastModified.empty())
            request->SetRequestHeader("If-Modified-Since", copyVersion->lastModified);
        request->Send();
        // The progress goes to the log while the body arrives (a new line
        // when it moved, so a stalled transfer does not fill the log).
        float logged = -1.0f;
        while (!request->IsDone()) {
            if (const float progress = request->DownloadProgress(); progress != logged) {
                Log::Info("Downloading: " + std::to_string(progress));
                logged = progress;
            }
            co_await engine::NextFrame();
        }
        if (request->Result() != engine::eHttpResult::Success || request->ResponseCode() != 304 ||
            !copyVersion)
            break;
        engine::Files::Remove(dummyPath);
        // The copy may be big: it is read off the main thread.
        auto job = ReadCopyInBackground(filePath, urlVideoWebPath);
        co_await job;
        CopyReading copy = job.Take();
        if (copy.reading.data && !copy.reading.data->books.empty()) {
            // Its icons are the ones the device has: only missing ones are asked for.
            Log::Info("The catalogue has not changed; the copy on the device is used");
            if (copy.icons)
                m_copyIcons = std::move(copy.icons);
            ++m_catalogueDownloads;
            co_await StartTask(UseBooksData(std::move(*copy.reading.data), std::move(copy.reading.skipped)));
            report(true);
            co_return;
        }
        // The copy is not what its validators say: ask once more, for the whole file.
        Log::Warning("The catalogue copy does not read as its stored version; it is fetched whole");
        Validators().Remove("booksData.json");
        Validators().Save();
        copyVersion.reset();
    }
    if (request->Result() != engine::eHttpResult::Success) {
        engine::Files::Remove(dummyPath);
        if (appManager)
            appManager->ShowMessageBox("error", "error", " while loading books data: " + request->Error(),
                                       nullptr, "ok");
        co_await StartTask(ReadTheCopyInstead(false));
        report(false);
        co_return;
    }
    // Only a body that reads as a catalogue with books replaces the copy: a
    // transfer can succeed with an empty, cut or foreign body. Reading it and
    // replacing the copy happen off the main thread (a catalogue may be big).
    struct Checked {
        CatalogueReading reading;
        std::optional<std::string> copyError; // set when the copy could not be replaced
        std::optional<CopyIconNames> icons;   // of the new copy, once it is in place
    };
    const std::string copyPath = filePath;
    auto job = engine::BackgroundJob<Checked>::Run([dummyPath, copyPath, base = urlVideoWebPath] {
        Checked out;
        out.reading = ReadCatalogueFile(engine::Files::ToLocalPath(dummyPath));
        ReturnFreedMemory();
        if (out.reading.data && !out.reading.data->books.empty()) {
            if (auto copied = engine::Files::CopyOver(dummyPath, copyPath); !copied) {
                out.copyError = copied.error;
            } else if (auto stamp = engine::Files::Stamp(copyPath)) {
                out.icons = IconNamesOf(*out.reading.data, base);
                out.icons->stamp = *stamp;
            }
        }
        engine::Files::Remove(dummyPath);
        return out;
    });
    co_await job;
    Checked checked = job.Take();
    CatalogueReading& reading = checked.reading;
    if (!reading.data || reading.data->books.empty()) {
        Log::Warning("The downloaded catalogue is not used, the copy on the device is kept: " +
                     (reading.data ? std::string("it holds no book") : reading.error));
        co_await StartTask(ReadTheCopyInstead(true));
        report(false);
        co_return;
    }
    if (checked.copyError) {
        if (appManager)
            appManager->ShowMessageBox("error", "error", " while saving file: " + *checked.copyError, nullptr,
                                       "ok");
        co_await StartTask(ReadTheCopyInstead(false));
        report(false);
        co_return;
    }
    if (checked.icons)
        m_copyIcons = std::move(checked.icons);
    Log::Info("File successfully copied and saved to " + filePath);
    // The copy's version, for the next refresh (after the copy: a killed app
    // leaves at worst an older version, which only makes the next one whole).
    Validators().Set("booksData.json", {request->GetResponseHeader("ETag").value_or(""),
                                        request->GetResponseHeader("Last-Modified").value_or("")});
    Validators().Save();
    // A changed catalogue may come with changed icons: the icon step asks.
    m_checkIconChanges = true;
    ++m_catalogueDownloads;
    co_await StartTask(UseBooksData(std::move(*reading.data), std::move(reading.skipped)));
    report(true);
}

engine::Task DataDownloader::ReadTheCopyInstead(bool tellNoServer) {
    filePath = engine::Files::PathJoin(GetPathBasedOnOS(), "booksData.json");
    if (IsFileIsOnDevice(filePath)) {
        co_await StartTask(RetirieveBooksData(false));
        co_return;
    }
    if (tellNoServer) {
        Log::Info("Not on device and no internet!!!!");
        ShowInternetConnectionError("no server", nullptr);
    }
    m_isReady = true; // nothing left to wait for
}

engine::Task DataDownloader::RetirieveBooksData(bool) {
    auto job = ReadCopyInBackground(filePath, urlVideoWebPath);
    co_await job;
    CopyReading copy = job.Take();
    CatalogueReading& reading = copy.reading;
    if (!reading.readable) {
        Log::Error("No valid text file.");
        m_isReady = true;
        co_return;
    }
    if (!reading.data) {
        ReleaseInBackground(std::move(booksData));
        booksData.reset();
        Log::Error("Empty JSON!");
        Log::Warning("The catalogue copy " + filePath + " cannot be read: " + reading.error);
        m_isReady = true;
        co_return;
    }
    if (copy.icons)
        m_copyIcons = std::move(copy.icons);
    co_await StartTask(UseBooksData(std::move(*reading.data), std::move(reading.skipped)));
}

engine::Task DataDownloader::KeepBooksData(BooksData data, std::vector<std::string> skipped) {
    for (const std::string& line : skipped)
        Log::Warning(line);
    // The texts first, a share of each frame at a time, then the catalogue:
    // whoever takes booksData finds its texts in the store.
    auto fresh = std::make_shared<BooksData>(std::move(data));
    engine::FrameBudget budget;
    for (const auto& book : fresh->books) {
        if (auto* loc = LocalizationManager::Instance())
            loc->AddLocalizedBooksData(book->BookID(), "book_title", book->name, "book_subtitle",
                                       book->subname, "book_description", book->description, "book_icon",
                                       book->logo);
        if (budget.Spent())
            co_await engine::NextFrame();
    }
    ReleaseInBackground(std::exchange(booksData, std::move(fresh)));
    if (!m_partsChecked) {
        // The first catalogue of the run says which parts can still be resumed.
        m_partsChecked = true;
        RemovePartsNotIn(*booksData);
    }
    FollowNewRecords();
    CatalogueUpdated.Invoke();
}

void DataDownloader::FollowNewRecords() {
    // The open book and the books the QR reader may switch to are the new
    // catalogue's records (their videos may have changed); a record without
    // an icon yet shows the one the old record had.
    if (!appManager || !booksData)
        return;
    std::unordered_map<std::string_view, BookItemPtr*> wanted;
    if (appManager->CurrentBook)
        wanted.emplace(appManager->CurrentBook->BookID(), nullptr);
    for (const BookItemPtr& listed : appManager->ListedBooks)
        if (listed)
            wanted.emplace(listed->BookID(), nullptr);
    if (wanted.empty())
        return;
    std::unordered_map<std::string, BookItemPtr> fresh; // the first record of each wanted BookID
    for (const BookItemPtr& book : booksData->books)
        if (wanted.count(book->BookID()) && !fresh.count(book->BookID()))
            fresh.emplace(book->BookID(), book);
    auto follow = [&fresh](BookItemPtr& record) {
        if (!record)
            return;
        auto it = fresh.find(record->BookID());
        if (it == fresh.end() || it->second == record)
            return;
        if (!it->second->GetIconTexture() && record->GetIconTexture())
            it->second->SetBookIcon(record->GetIconTexture());
        record = it->second;
    };
    follow(appManager->CurrentBook);
    for (BookItemPtr& listed : appManager->ListedBooks)
        follow(listed);
}

void DataDownloader::ReleaseInBackground(std::shared_ptr<BooksData> old) {
    // A big catalogue takes a while to free; nothing else holds it any more,
    // and nothing in it lives on the main thread alone.
    if (old && old.use_count() == 1 && old->books.size() > 1000)
        if (engine::ThreadPool::Default().QueueUserWorkItem([old = std::move(old)]() mutable {
                old.reset();
                ReturnFreedMemory();
            }))
            return;
}

engine::Task DataDownloader::UseBooksData(BooksData data, std::vector<std::string> skipped) {
    co_await KeepBooksData(std::move(data), std::move(skipped));
    co_await StartTask(DownloadAndSetBookIcons());
}

StoredValidators& DataDownloader::Validators() {
    if (!m_validatorsLoaded) {
        m_validators.Load(GetPathBasedOnOS());
        m_validatorsLoaded = true;
    }
    return m_validators;
}

engine::Task DataDownloader::ReadBooksDataFromDevice() {
    const std::string path = engine::Files::PathJoin(GetPathBasedOnOS(), "booksData.json");
    if (!IsFileIsOnDevice(path))
        co_return;
    // A small copy is read at once, so that the screen shows it in the frame
    // it opens; a big one off the main thread.
    const auto stamp = engine::Files::Stamp(path);
    CopyReading copy;
    if (stamp && stamp->size <= kSmallCatalogueBytes) {
        copy.reading = ReadCatalogueFile(engine::Files::ToLocalPath(path));
        if (const auto after = engine::Files::Stamp(path); copy.reading.data && after && *after == *stamp) {
            copy.icons = IconNamesOf(*copy.reading.data, urlVideoWebPath);
            copy.icons->stamp = *stamp;
        }
    } else {
        auto job = ReadCopyInBackground(path, urlVideoWebPath);
        co_await job;
        copy = job.Take();
    }
    if (!copy.reading.data || booksData)
        co_return; // nothing to read, or a refresh brought a catalogue meanwhile
    if (copy.icons)
        m_copyIcons = std::move(copy.icons);
    co_await KeepBooksData(std::move(*copy.reading.data), std::move(copy.reading.skipped));
}
