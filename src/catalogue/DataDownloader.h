#pragma once
// DataDownloader: the app-wide singleton that owns the catalogue, the book
// icons, the video downloads, the device content folder and the
// connectivity probes. Its frame tasks run on it and so outlive screen
// changes. IsReady says that nothing is in progress that the book list must
// wait for.
//
// The class spans two folders: the catalogue side (device store, probes,
// catalogue download and load, icons) lives in catalogue/, the video side
// in videos/.

#include "catalogue/BookItem.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AppManager;
namespace engine {
class HttpRequest;
}

class DataDownloader : public engine::Component {
public:
    static DataDownloader* Instance() { return s_instance.Get(); }

    // Raised with a video name each time a download batch finished with a file.
    static inline engine::Event<const std::string&> VideoFinishedDownloading;
    // Raised after icons came from the server.
    static inline engine::Event<> AllIconsFinishedDownloading;

    // Set in the first screen's setup.
    std::string downloadURL;
    std::string urlVideoWebPath = "http://127.0.0.1:4000/public/files/";
    // The public site the first probe stage asks (HTTPS root of a well-known site).
    std::string publicProbeURL = "https://www.example.com/";

    bool IsReady() const { return m_isReady; }
    // Catalogue files downloaded from the server and stored so far.
    std::uint64_t CatalogueDownloads() const { return m_catalogueDownloads; }
    bool InternetAvailable() const { return m_internetAvailable; }

    // --- Device content store ---------------------------------------------
    static std::string GetPathBasedOnOS();
    bool IsFileIsOnDevice(const std::string& path) const;
    bool SaveFile(const std::string& saveDir, const std::vector<std::uint8_t>& data);
    bool CheckIfBooksLoadedAndSavedToDevice();
    void TryLoadLogoFromDevice(engine::TexturePtr& tex, const std::string& savePath, bool& loadSuccess);
    // The device name of an icon: the URL without the base URL, up to and
    // including its last ".", then "jpg".
    std::string IconFileName(const std::string& iconUrl) const;

    // --- Network probes ---------------------------------------------------
    engine::Task CheckInternetConnection(bool showLoadingScreen, std::function<void(const std::string&)> action);
    engine::Task CheckInternet(std::function<void(bool)> action, std::string url);
    void ShowInternetConnectionError(const std::string& connectionStatus, std::function<void()> actionOnClose);
    engine::Task GetFilesSize(std::vector<std::string> fileNames, std::function<void(std::int64_t)> result);
    static double ConvertBytesToMegabytes(std::int64_t bytes);

    // --- Catalogue ----------------------------------------------------------
    void StartDownloadingAllFiles();
    engine::Task DownloadBooksData(bool showLoadingScreen, bool redownloadingBooks, std::function<void(bool)> action);
    engine::Task DownloadBooksDataJSON();
    engine::Task RetirieveBooksData(bool loadFromDevice);
    const std::shared_ptr<BooksData>& GetBooks() const { return booksData; }

    // --- Icons --------------------------------------------------------------
    using TextureTable = std::map<int, engine::TexturePtr>;
    engine::Task DownloadAndSetBookIcons();
    engine::Task StartLoadingIcons(bool LoadFromWeb, std::vector<std::string> urls);
    engine::Task LoadIcons(std::vector<std::string> urls);
    engine::Task DownloadBookTexture(std::string url);

    // --- Videos ---------------------------------------------------------------
    void DownloadAllVideos();
    void DownloadVideo(const std::string& url);
    void ShowMessageToCancelDownload();
    bool CheckIfAllVideosExistOnDevice(const std::string& bookID, const std::vector<std::string>& videoNames) const;
    engine::Task GetWebOrDeviceURL(std::string videoName, std::function<void(const std::string&)> action);
    void CancelDownloadingVideos();

private:
    void OnCreate() override;

    engine::Task DownloadAllVideos(std::vector<std::string> videoNames, bool overrideVideos,
                                   std::function<void()> retryDownload);
    engine::Task StartDownloadingVideos(std::vector<std::string> videoNames, bool overrideVideos);
    engine::Task DownloadAndSaveVideoToDevice(std::string videoName, std::string saveDir);
    engine::Task DownloadVideo(std::string videoUrl, std::string tempPath,
                               std::function<void(bool, const std::string&)> result);

    static inline engine::Ref<DataDownloader> s_instance;

    std::string filePath;
    engine::Ref<AppManager> appManager;
    std::shared_ptr<BooksData> booksData;
    bool m_isReady = false;
    bool m_internetAvailable = false;
    bool m_catalogueDownloadRunning = false;
    std::uint64_t m_catalogueDownloads = 0;
    std::optional<engine::Task> videosDownloadRoutine; // created, not yet started
    engine::TaskHandle m_videosDownloadRunning;          // the same batch once started
    std::shared_ptr<engine::HttpRequest> videoDownloadRequest;
};
