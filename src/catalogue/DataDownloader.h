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
#include "catalogue/IconCache.h"
#include "catalogue/StoredValidators.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class AppManager;
class MessageBox;

// The icon file names a catalogue copy needs on the device, per language,
// for one version of the copy (the device check reads a copy once).
struct CopyIconNames {
    engine::FileStamp stamp;
    bool mappable = false;       // the copy reads as a catalogue
    std::vector<std::string> ru; // Russian, Uzbek and English
    std::vector<std::string> jp;
};

namespace engine {
class HttpRequest;
class Node;
} // namespace engine

class DataDownloader : public engine::Component {
  public:
    static DataDownloader* Instance() { return s_instance.Get(); }

    // Raised with a video name each time a download batch finished with a file.
    static inline engine::Event<const std::string&> VideoFinishedDownloading;
    // Raised after icons came from the server.
    static inline engine::Event<> AllIconsFinishedDownloading;
    // Raised when a catalogue read replaced booksData; the open book
    // (AppManager's CurrentBook) is then the new catalogue's record.
    static inline engine::Event<> CatalogueUpdated;

    // Set in the first screen's setup.
    std::string downloadURL;
    std::string urlVideoWebPath = "http://127.0.0.1:4000/public/files/";
    // The public site the internet stage of the probe asks after the
    // system's own check; empty: none is asked.
    std::string publicProbeURL;
    // Pauses before the automatic retries of a video transfer that dropped
    // mid-way (seconds of frame clock); one retry per entry.
    static inline const std::vector<double> kDefaultVideoRetryPauses{1.0, 2.0, 4.0};
    std::vector<double> videoRetryPauses = kDefaultVideoRetryPauses;
    // Room a batch leaves free in the data folder beyond its files.
    std::uint64_t freeSpaceMarginBytes = 50ull << 20;
    // A video transfer that moves fewer than videoStallBytesPerSecond for
    // videoStallSeconds counts as cut: retried, and its part kept.
    long videoStallBytesPerSecond = 1024;
    double videoStallSeconds = 30.0;
    // Size queries of a batch run this many at a time against one server.
    static constexpr int kSizeQueriesPerServer = 8;
    // A partial video download untouched this long is not resumed any more.
    double partMaxAgeSeconds = 30.0 * 24 * 3600;
    // How long each probe stage waits for its answer, in seconds.
    double probeTimeoutSeconds = 3.0;
    // How long the catalogue download may take, in seconds.
    double catalogueTimeoutSeconds = 10.0;
    // The size at which the book card draws an icon, in reference pixels:
    // icons are decoded, kept and stored at most this large.
    int iconWidth = 272;
    int iconHeight = 312;
    // An icon whose header declares a larger picture is refused unread.
    static constexpr int kMaxIconSide = 4096;
    // A catalogue copy this small may be read on the main thread (about a
    // millisecond); a bigger one is read on a worker.
    static constexpr std::uint64_t kSmallCatalogueBytes = 512 * 1024;
    // Icon size queries end after this long, icon downloads after this long
    // without a byte; either then counts as failed.
    double iconSizeQueryTimeout = 3.0;
    double iconStallTimeout = 10.0;
    // A video's size query (HEAD) before a download ends after this long.
    double videoSizeQueryTimeout = 10.0;

    bool IsReady() const { return m_isReady; }
    // Catalogue files downloaded from the server and stored so far.
    std::uint64_t CatalogueDownloads() const { return m_catalogueDownloads; }
    bool InternetAvailable() const { return m_internetAvailable; }
    // Whether the latest probe found a captive portal (its "no internet"
    // box then asks the reader to sign in to the network).
    bool CaptivePortal() const { return m_captivePortal; }

    // --- Device content store ---------------------------------------------
    static std::string GetPathBasedOnOS();
    bool IsFileIsOnDevice(const std::string& path) const;
    bool SaveFile(const std::string& saveDir, const std::vector<std::uint8_t>& data);
    bool CheckIfBooksLoadedAndSavedToDevice();
    void TryLoadLogoFromDevice(engine::TexturePtr& tex, const std::string& savePath, bool& loadSuccess);
    // The device name of an icon: the URL without the base URL, up to and
    // including its last ".", then "jpg".
    std::string IconFileName(const std::string& iconUrl) const;
    static std::string IconFileNameFor(const std::string& iconUrl, const std::string& baseUrl);
    // Where an icon URL of the catalogue leads: an address relative to the
    // catalogue's own (a catalogue that names no server) read against
    // downloadURL, as a browser would; an absolute one as it is.
    std::string IconAddress(const std::string& iconUrl) const;
    // How icons are stored: bounded, at most the card's size in reference
    // pixels. How they are shown: at most the card's size on this screen.
    engine::ImageDecodeOptions IconStoreOptions() const;
    engine::ImageDecodeOptions IconDecodeOptions() const;
    static CopyIconNames IconNamesOf(const BooksData& data, const std::string& baseUrl);

    // --- Network probes ---------------------------------------------------
    engine::Task CheckInternetConnection(bool showLoadingScreen,
                                         std::function<void(const std::string&)> action);
    engine::Task CheckInternet(std::function<void(bool)> action, std::string url);
    void ShowInternetConnectionError(const std::string& connectionStatus,
                                     std::function<void()> actionOnClose);
    engine::Task GetFilesSize(std::vector<std::string> fileNames, std::function<void(std::int64_t)> result);
    // The total size of the files at `urls`, each distinct address asked
    // once (HEAD, iconSizeQueryTimeout): the sizes that answered, summed;
    // `unanswered` (optional) counts the addresses that told no size.
    engine::Task GetIconsSize(std::vector<std::string> urls, std::function<void(std::int64_t)> result,
                              std::shared_ptr<std::size_t> unanswered = nullptr);
    // What a size question appends for `bytes` found by its size queries,
    // `unknown` of which told no size: whole megabytes go as the box's size
    // (`megabytes`), less than one as "340 KB", and "at least ..." when some
    // are unknown; nothing when none answered.
    static std::string SizeQuestionText(std::uint64_t bytes, std::size_t unknown, std::size_t asked,
                                        std::int32_t& megabytes);
    static double ConvertBytesToMegabytes(std::int64_t bytes);

    // --- Catalogue ----------------------------------------------------------
    void StartDownloadingAllFiles();
    // `action` gets true when a catalogue was downloaded and stored, or read
    // from the device for want of a server; false when a download failed (the
    // copy on the device is then read instead) or nothing could be had.
    engine::Task DownloadBooksData(bool showLoadingScreen, bool redownloadingBooks,
                                   std::function<void(bool)> action);
    // `done` (optional) gets whether the catalogue was downloaded and stored.
    engine::Task DownloadBooksDataJSON(std::function<void(bool)> done = {});
    engine::Task RetirieveBooksData(bool loadFromDevice);
    const std::shared_ptr<BooksData>& GetBooks() const { return booksData; }
    // Reads the catalogue copy (off the main thread) into booksData and the
    // book text store, without the icon step: for a screen that must show the
    // books while a refresh is still under way. Keeps a catalogue that
    // arrived meanwhile.
    engine::Task ReadBooksDataFromDevice();

    // --- Icons --------------------------------------------------------------
    // Index of the icon URL list -> its texture, or none.
    using TextureTable = std::vector<engine::TexturePtr>;
    engine::Task DownloadAndSetBookIcons();
    engine::Task StartLoadingIcons(bool LoadFromWeb, std::vector<std::string> urls);
    // Icons missing on the device are downloaded only when `allowDownload`
    // (the reader agreed to the download).
    engine::Task LoadIcons(std::vector<std::string> urls, bool allowDownload = true);
    // With `error` given, a failure's text goes there (the caller tells the
    // reader); without, a failure shows its own box.
    engine::Task DownloadBookTexture(std::string url, std::shared_ptr<std::string> error = {});
    // Gives every book of booksData the icon the device holds for it in the
    // current language, asking nothing and fetching nothing.
    engine::Task LoadBookIconsFromDevice();

    // --- Videos ---------------------------------------------------------------
    void DownloadAllVideos();
    void DownloadVideo(const std::string& url);
    void ShowMessageToCancelDownload();
    bool CheckIfAllVideosExistOnDevice(const std::string& bookID,
                                       const std::vector<std::string>& videoNames) const;
    engine::Task GetWebOrDeviceURL(std::string videoName, std::function<void(const std::string&)> action);
    void CancelDownloadingVideos();
    // The address of a video on the content server: the base URL and the
    // name as one percent-encoded path segment.
    std::string VideoWebURL(const std::string& videoName) const;
    // Whether a download batch is running (one at a time).
    bool DownloadBatchRunning() const;
    // Removes what killed or crashed runs left in the device content folder:
    // the temporary files of replacing writes, and partial video downloads
    // that cannot be resumed (no sidecar, one that does not fit the part, or
    // untouched for partMaxAgeSeconds).
    void RemoveStaleTemporaryFiles();
    // Removes the partial downloads of videos that no book of `data` lists.
    void RemovePartsNotIn(const BooksData& data);
    // How much of a video a partial download that can be resumed holds, in
    // whole percent (0 to 99); none without such a part.
    std::optional<int> ResumablePercent(const std::string& videoName) const;
    // A byte count as the reader reads it, in the current language: "340 KB"
    // below 1 MB (at least 1 KB), else whole megabytes ("12 MB"), rounded
    // up or down.
    static std::string SizeText(std::uint64_t bytes, bool roundUp);

  private:
    void OnCreate() override;

    // CheckInternet with the method to use: a HEAD asks for no body.
    engine::Task CheckAddress(std::function<void(bool)> action, std::string url, bool headOnly);

    // Takes a catalogue that was read: logs the books left out, gives the book
    // texts to the store (a share of each frame at a time) and then keeps it
    // in booksData.
    engine::Task KeepBooksData(BooksData data, std::vector<std::string> skipped);
    // Gives AppManager's open and listed books the records of booksData.
    void FollowNewRecords();
    // Frees a catalogue nobody holds any more off the main thread.
    static void ReleaseInBackground(std::shared_ptr<BooksData> old);
    // KeepBooksData, then the icon step.
    engine::Task UseBooksData(BooksData data, std::vector<std::string> skipped);
    // After a failed download: goes on with the copy on the device as when the
    // server does not answer. `tellNoServer`: without a copy, say so.
    engine::Task ReadTheCopyInstead(bool tellNoServer);
    // The device check of a big catalogue copy, read off the main thread,
    // then the start-up refresh when it holds.
    engine::Task CheckBigCopyThenRefresh(std::string copy);
    // SaveFile, whose failure shows its box only when `tellTheReader`
    // (else it is logged): one box for the icons of a load.
    bool SaveFile(const std::string& saveDir, const std::vector<std::uint8_t>& data, bool tellTheReader);
    // Whether missing icons may be asked for: a network, and no failed probe.
    bool IconsCanBeFetched() const;
    // The icon at a device path, if it is there and decodes.
    engine::TexturePtr UsableDeviceIcon(const std::string& path);
    // The validators of the device's copies, read on first use.
    StoredValidators& Validators();
    // For the icons on the device whose validators are known: asks the
    // server (HEAD, conditional) whether each changed; a changed one is
    // added to `downloads` and marked to be fetched again.
    engine::Task FindChangedIcons(std::vector<std::pair<std::string, std::string>> iconsOnDevice,
                                  std::shared_ptr<std::vector<std::string>> downloads);
    // What a batch's files came to, gathered for the one message at its end.
    struct BatchReport {
        int attempted = 0;
        int failed = 0;
        std::string firstError;                     // appended to the error message, as "while ...: reason"
        bool outOfSpace = false;                    // a write found the disk full: the batch ends
        std::uint64_t bytesStillNeeded = 0;         // then: what the rest of the batch needs
        std::map<std::string, std::uint64_t> sizes; // bytes still to fetch, by name, when known
    };
    // How one transfer ended, for DownloadAndSaveVideoToDevice.
    struct TransferOutcome {
        bool reported = false; // false: refused or cancelled
        bool whole = false;    // the part holds the whole video
        bool dropped = false;  // cut mid-way: worth a retry, and resumable
        bool outOfSpace = false;
        std::string error;
        std::uint64_t missingBytes = 0; // what the part still lacks, when known
    };

    engine::Task DownloadAllVideos(std::vector<std::string> videoNames, bool overrideVideos,
                                   std::function<void()> retryDownload);
    engine::Task StartDownloadingVideos(std::vector<std::string> videoNames, bool overrideVideos);
    engine::Task DownloadAndSaveVideoToDevice(std::string videoName, std::string saveDir,
                                              std::shared_ptr<BatchReport> report);
    // Transfers into `tempPath`, resuming the part there when its sidecar
    // allows, and keeps the sidecar up to date with the server's answer.
    engine::Task DownloadVideo(std::string videoUrl, std::string tempPath,
                               std::shared_ptr<TransferOutcome> outcome);
    // HEADs the names not on the device and checks that the data folder
    // has room for them; `enough` gets the answer (true when it cannot tell).
    engine::Task CheckSpaceForVideos(std::vector<std::string> videoNames, bool overrideVideos,
                                     std::shared_ptr<BatchReport> report, std::shared_ptr<bool> enough);
    // HEADs every name at once, at most kSizeQueriesPerServer at a time;
    // `answer` gets each name's length (none when the query failed or told
    // none), in list order.
    engine::Task
    QueryVideoSizes(std::vector<std::string> videoNames,
                    std::function<void(const std::string&, std::optional<std::uint64_t>)> answer);
    // Whether a file that came without a declared length is the whole video
    // the book needs: its boxes reach its end, it has a picture and the
    // book's audio tracks (read off the main thread). `why` says what fails.
    engine::Task CheckUndeclaredLengthVideo(std::string path,
                                            std::shared_ptr<std::optional<std::string>> why);
    // `toFetchBytes`: what the download needs beyond the margin.
    void ShowNotEnoughSpace(std::uint64_t toFetchBytes);
    bool StartVideosDownloadRoutine();
    void ShowBatchErrors(const BatchReport& report);

    static inline engine::Ref<DataDownloader> s_instance;

    std::string filePath;
    engine::Ref<AppManager> appManager;
    std::shared_ptr<BooksData> booksData;
    IconCache m_iconCache;
    std::optional<CopyIconNames> m_copyIcons;
    bool m_isReady = false;
    bool m_internetAvailable = false;
    bool m_captivePortal = false;
    // How the latest probe ended; none before the first.
    std::optional<bool> m_lastProbeConnected;
    bool m_catalogueDownloadRunning = false;
    std::uint64_t m_catalogueDownloads = 0;
    std::optional<engine::Task> videosDownloadRoutine; // created, not yet started
    engine::TaskHandle m_videosDownloadRunning;        // the same batch once started
    std::shared_ptr<engine::HttpRequest> videoDownloadRequest;
    engine::Ref<MessageBox> m_stopQuestion; // the running batch's "Stop downloading?"
    std::uint64_t m_downloadsCancelled = 0; // counts stops, so a file task sees one that happened
    std::string m_currentPart;              // the partial download being written, if any
    bool m_partsChecked = false;            // the parts were held against a catalogue once this run
    StoredValidators m_validators;
    bool m_validatorsLoaded = false;
    // The icon step after a changed catalogue from the server asks whether the icons changed.
    bool m_checkIconChanges = false;
    // The language the icon step last logged, so it logs once per change.
    std::optional<std::string> m_iconLanguageLogged;
    std::unordered_set<std::string> m_iconsToRefetch;                       // device paths
    std::map<std::string, StoredValidators::Entry> m_fetchedIconValidators; // by icon URL
};
