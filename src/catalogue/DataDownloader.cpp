#include "catalogue/DataDownloader.h"

#include "app/AppManager.h"
#include "app/AppSingleton.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/io/Files.h"
#include "engine/net/HttpRequest.h"
#include "localization/LocalizationManager.h"

using engine::Log;

void DataDownloader::OnCreate() {
    if (!ClaimAppSingleton(s_instance, *this))
        return;
    m_isReady = true;
    appManager = AppManager::Instance();
    RemoveStaleTemporaryFiles();
    if (CheckIfBooksLoadedAndSavedToDevice()) {
        m_isReady = false;
        StartDownloadingAllFiles();
    }
}

void DataDownloader::StartDownloadingAllFiles() {
    if (downloadURL.empty()) {
        Log::Error("No download URL set!");
        m_isReady = true; // no refresh will run: nothing to wait for
        return;
    }
    StartTask(DownloadBooksData(false, false, [](bool) {}));
}

engine::Task DataDownloader::DownloadBooksData(bool, bool redownloadingBooks, std::function<void(bool)> action) {
    if (m_isReady && !redownloadingBooks)
        co_return;
    // The probe runs on the singleton and may outlive this task (when a
    // screen runs it and is left), so its answer goes into shared state.
    auto status = std::make_shared<std::string>("connected");
    // The task is named before it is awaited: g++ 12 destroys a capturing
    // lambda written inside a co_await expression twice.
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
    // A download copy left from an earlier run is never taken for this body.
    engine::Files::Remove(dummyPath);
    auto request = engine::HttpRequest::Get(downloadURL);
    request->SetDownloadFile(dummyPath);
    filePath = engine::Files::PathJoin(GetPathBasedOnOS(), "booksData.json");
    request->SetTimeout(catalogueTimeoutSeconds);
    request->Send();
    co_await *request;
    if (request->Result() != engine::eHttpResult::Success) {
        engine::Files::Remove(dummyPath);
        if (appManager)
            appManager->ShowMessageBox("error", "error", " while loading books data: " + request->Error(), nullptr,
                                       "ok");
        co_await StartTask(ReadTheCopyInstead(false));
        report(false);
        co_return;
    }
    // Only a body that reads as a catalogue with books replaces the copy: a
    // transfer can succeed with an empty, cut or foreign body.
    const auto text = engine::Files::ReadAllText(dummyPath);
    CatalogueReading reading = ReadCatalogue(text ? std::string_view(*text) : std::string_view());
    if (!reading.data || reading.data->books.empty()) {
        engine::Files::Remove(dummyPath);
        Log::Warning("The downloaded catalogue is not used, the copy on the device is kept: " +
                     (reading.data ? std::string("it holds no book") : reading.error));
        co_await StartTask(ReadTheCopyInstead(true));
        report(false);
        co_return;
    }
    const auto copied = engine::Files::CopyOver(dummyPath, filePath);
    engine::Files::Remove(dummyPath);
    if (!copied) {
        if (appManager)
            appManager->ShowMessageBox("error", "error", " while saving file: " + copied.error, nullptr, "ok");
        co_await StartTask(ReadTheCopyInstead(false));
        report(false);
        co_return;
    }
    Log::Info("File successfully copied and saved to " + filePath);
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
    auto text = engine::Files::ReadAllText(filePath);
    if (!text) {
        Log::Error("No valid text file.");
        m_isReady = true;
        co_return;
    }
    CatalogueReading reading = ReadCatalogue(*text);
    if (!reading.data) {
        booksData.reset();
        Log::Error("Empty JSON!");
        Log::Warning("The catalogue copy " + filePath + " cannot be read: " + reading.error);
        m_isReady = true;
        co_return;
    }
    co_await StartTask(UseBooksData(std::move(*reading.data), std::move(reading.skipped)));
}

void DataDownloader::KeepBooksData(BooksData data, const std::vector<std::string>& skipped) {
    for (const std::string& line : skipped)
        Log::Warning(line);
    booksData = std::make_shared<BooksData>(std::move(data));
    for (const auto& book : booksData->books)
        if (auto* loc = LocalizationManager::Instance())
            loc->AddLocalizedBooksData(book->BookID(), "book_title", book->name, "book_subtitle", book->subname,
                                       "book_description", book->description, "book_icon", book->logo);
}

engine::Task DataDownloader::UseBooksData(BooksData data, std::vector<std::string> skipped) {
    KeepBooksData(std::move(data), skipped);
    co_await StartTask(DownloadAndSetBookIcons());
}

bool DataDownloader::LoadBooksDataFromDevice() {
    const std::string path = engine::Files::PathJoin(GetPathBasedOnOS(), "booksData.json");
    if (!IsFileIsOnDevice(path))
        return false;
    auto text = engine::Files::ReadAllText(path);
    if (!text)
        return false;
    CatalogueReading reading = ReadCatalogue(*text);
    if (!reading.data)
        return false;
    KeepBooksData(std::move(*reading.data), reading.skipped);
    return true;
}
