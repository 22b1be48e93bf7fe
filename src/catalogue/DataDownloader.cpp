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
    if (CheckIfBooksLoadedAndSavedToDevice()) {
        m_isReady = false;
        StartDownloadingAllFiles();
    }
}

void DataDownloader::StartDownloadingAllFiles() {
    if (downloadURL.empty()) {
        Log::Error("No download URL set!");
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
        co_await StartTask(DownloadBooksDataJSON());
        if (action)
            action(true);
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

engine::Task DataDownloader::DownloadBooksDataJSON() {
    // One catalogue download at a time: a second one waits for the first
    // rather than writing the download copy while it is being written.
    co_await engine::WaitUntil([this] { return !m_catalogueDownloadRunning; });
    m_catalogueDownloadRunning = true;
    FlagGuard guard{m_catalogueDownloadRunning};

    const std::string dummyPath = engine::Files::PathJoin(GetPathBasedOnOS(), "booksDataDummy.json");
    auto request = engine::HttpRequest::Get(downloadURL);
    request->SetDownloadFile(dummyPath);
    filePath = engine::Files::PathJoin(GetPathBasedOnOS(), "booksData.json");
    request->SetTimeout(10);
    request->Send();
    co_await *request;
    if (request->Result() != engine::eHttpResult::Success) {
        if (appManager)
            appManager->ShowMessageBox("error", "error", " while loading books data: " + request->Error(), nullptr,
                                       "ok");
        co_return;
    }
    if (auto copied = engine::Files::CopyOver(dummyPath, filePath); !copied) {
        if (appManager)
            appManager->ShowMessageBox("error", "error", " while saving file: " + copied.error, nullptr, "ok");
        co_return;
    }
    Log::Info("File successfully copied and saved to " + filePath);
    ++m_catalogueDownloads;
    co_await StartTask(RetirieveBooksData(false));
}

engine::Task DataDownloader::RetirieveBooksData(bool) {
    auto text = engine::Files::ReadAllText(filePath);
    if (!text) {
        Log::Error("No valid text file.");
        co_return;
    }
    if (auto data = ReadBooksData(*text)) {
        booksData = std::make_shared<BooksData>(std::move(*data));
    } else {
        booksData.reset();
        Log::Error("Empty JSON!");
        co_return;
    }
    for (const auto& book : booksData->books)
        if (auto* loc = LocalizationManager::Instance())
            loc->AddLocalizedBooksData(book->BookID(), "book_title", book->name, "book_subtitle", book->subname,
                                       "book_description", book->description, "book_icon", book->logo);
    co_await StartTask(DownloadAndSetBookIcons());
}
