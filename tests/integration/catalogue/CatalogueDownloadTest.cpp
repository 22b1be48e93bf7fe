// Catalogue download and load against the loopback content server: when
// requests go out, what a failed or odd transfer shows, and that the copy
// on the device is always a whole catalogue, old or new.

#include "CatalogueFixture.h"
#include "support/PoolHold.h"

#include <algorithm>
#include <chrono>

using namespace engine;
using namespace std::chrono_literals;

namespace {

class CatalogueDownloadTest : public CatalogueFixture {
  public:
    void SetUp() override {
        CatalogueFixture::SetUp();
        oldCatalogue = CatalogueJson({{"Old Book", content.Url("old.jpg")}});
        newCatalogue = CatalogueJson({{"Fox", content.Url("fox.jpg")}, {"Owl", content.Url("owl.jpg")}});
        content.Write("booksData.json", newCatalogue);
        content.Write("fox.jpg", JpegIcon(32, 32, 1));
        content.Write("owl.jpg", JpegIcon(32, 32, 2));
        content.Write("old.jpg", JpegIcon(32, 32, 3));
    }
    // The old catalogue with its icon: the app refreshes it at start.
    void PutOldCatalogueWithIcon() {
        PutOnDevice("booksData.json", oldCatalogue);
        PutOnDevice("old.jpg", JpegIcon(32, 32, 3));
    }
    // The new catalogue's icons, so that loading it asks nothing.
    void PutNewIcons() {
        PutOnDevice("fox.jpg", JpegIcon(32, 32, 1));
        PutOnDevice("owl.jpg", JpegIcon(32, 32, 2));
    }
    std::vector<std::string> BookIds() const {
        std::vector<std::string> out;
        if (auto data = dd->GetBooks())
            for (const auto& b : data->books)
                out.push_back(b->BookID());
        return out;
    }
    std::string DevicePath(const std::string& name) const {
        return Files::PathJoin(DataDownloader::GetPathBasedOnOS(), name);
    }

    std::string oldCatalogue;
    std::string newCatalogue;
};

} // namespace

TEST_F(CatalogueDownloadTest, AFreshInstallAsksNothingUntilTheFirstPull) {
    Start();
    EXPECT_TRUE(dd->IsReady());
    RunIdle(0.5);
    EXPECT_EQ(content->TotalRequestCount(), 0u);
    EXPECT_EQ(site->TotalRequestCount(), 0u);
    EXPECT_TRUE(DeviceFileNames().empty());
    EXPECT_EQ(dd->GetBooks(), nullptr);

    ASSERT_TRUE(PullAndWait());
    EXPECT_EQ(*answers, std::vector<bool>{true});
    EXPECT_EQ(content->RequestCount("booksData.json"), 2u); // the probe, then the download
    EXPECT_EQ(ReadDevice("booksData.json"), newCatalogue);
    EXPECT_FALSE(ReadDevice("booksDataDummy.json")); // the download copy does not stay
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info,
                            "File successfully copied and saved to " + DevicePath("booksData.json")));
    EXPECT_EQ(BookIds(), (std::vector<std::string>{"Fox", "Owl"}));
    EXPECT_EQ(loc->GetLocalizedBookData("Owl", "book_title"), "Owl");
    EXPECT_EQ(loc->GetLocalizedBookData("Owl", "book_icon"), content.Url("owl.jpg"));
    // The icons are missing: the icon step asks before it fetches any.
    ASSERT_NE(WaitForBox("download_books_permission_title_text"), nullptr);
    EXPECT_EQ(content->RequestCount("fox.jpg"), 1u); // the size query only
}

TEST_F(CatalogueDownloadTest, AnUnforcedDownloadWhileReadyDoesNothing) {
    Start();
    ASSERT_TRUE(dd->IsReady());
    int called = 0;
    auto handle = dd->StartTask(dd->DownloadBooksData(false, false, [&called](bool) { ++called; }));
    EXPECT_TRUE(handle.IsDone());
    RunIdle(0.3);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(content->TotalRequestCount(), 0u);
    EXPECT_EQ(site->TotalRequestCount(), 0u);
    EXPECT_TRUE(DeviceFileNames().empty());
}

TEST_F(CatalogueDownloadTest, TheStartUpRefreshReplacesTheCopyAndEndsReady) {
    PutOldCatalogueWithIcon();
    const std::string updated = CatalogueJson({{"Old Book", content.Url("old.jpg"), "新しい"}});
    content.Write("booksData.json", updated);
    Start();
    EXPECT_FALSE(dd->IsReady()); // from creation on
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    EXPECT_EQ(ReadDevice("booksData.json"), updated);
    ASSERT_EQ(BookIds(), std::vector<std::string>{"Old Book"});
    // The icon came from the device: no question, no icon request.
    EXPECT_NE(dd->GetBooks()->books[0]->GetIconTexture(), nullptr);
    EXPECT_EQ(content->RequestCount("old.jpg"), 0u);
    EXPECT_TRUE(OpenBoxes().empty());
}

TEST_F(CatalogueDownloadTest, TheStartUpRefreshWaitsForTheIconQuestion) {
    PutOldCatalogueWithIcon();
    Start();
    MessageBox* box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(dd->IsReady());
    EXPECT_EQ(BookIds(), (std::vector<std::string>{"Fox", "Owl"}));
    h.Click(box->buttonTwo->GetNode());
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    EXPECT_TRUE(Files::IsFile((h.DataFolder() / "fox.jpg").string()));
    EXPECT_TRUE(Files::IsFile((h.DataFolder() / "owl.jpg").string()));
    EXPECT_TRUE(dd->CheckIfBooksLoadedAndSavedToDevice());
}

namespace {

struct OfflineCase {
    const char* what;
    bool publicSiteUp;
    std::size_t catalogueRequests; // the server stage's probe, if it ran
};

class OfflineStartTest : public CatalogueDownloadTest, public ::testing::WithParamInterface<OfflineCase> {};

} // namespace

TEST_P(OfflineStartTest, TheStartUpRefreshReadsTheDeviceCopyWhenOffline) {
    const OfflineCase& c = GetParam();
    PutOldCatalogueWithIcon();
    content->SetFault("booksData.json", {.status = 404});
    ContentAddresses s = Settings();
    if (!c.publicSiteUp)
        s.publicProbeURL = ClosedPortUrl();
    Start(s);
    EXPECT_FALSE(dd->IsReady());
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    EXPECT_EQ(BookIds(), std::vector<std::string>{"Old Book"});
    EXPECT_EQ(ReadDevice("booksData.json"), oldCatalogue);
    EXPECT_EQ(content->RequestCount("booksData.json"), c.catalogueRequests); // never downloaded
    EXPECT_TRUE(OpenBoxes().empty()); // a copy was there: nothing to tell
    EXPECT_NE(dd->GetBooks()->books[0]->GetIconTexture(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, OfflineStartTest,
                         ::testing::Values(OfflineCase{"NoServer", true, 1},
                                           OfflineCase{"NoInternet", false, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(CatalogueDownloadTest, WithoutADownloadUrlTheStartUpRefreshNeverStarts) {
    PutOldCatalogueWithIcon();
    ContentAddresses s = Settings();
    s.downloadURL = "";
    Start(s);
    EXPECT_TRUE(h.Log().Has(eLogLevel::Error, "No download URL set!"));
    RunIdle(0.5);
    EXPECT_TRUE(dd->IsReady()); // no refresh runs, so nothing keeps the book list waiting
    EXPECT_EQ(content->TotalRequestCount(), 0u);
    EXPECT_EQ(site->TotalRequestCount(), 0u);
    EXPECT_EQ(dd->GetBooks(), nullptr);
}

namespace {

struct NoConnectionCase {
    const char* what;
    std::function<void(CatalogueFixture&, ContentAddresses&)> arrange;
    const char* message;
};

const NoConnectionCase kNoConnectionCases[] = {
    {"NoInternet", [](CatalogueFixture&, ContentAddresses& s) { s.publicProbeURL = ClosedPortUrl(); },
     "no_internet_access_text"},
    {"CatalogueAnswers404",
     [](CatalogueFixture& t, ContentAddresses&) { t.content->SetFault("booksData.json", {.status = 404}); },
     "no_server_connection_text"},
    {"ServerDown", [](CatalogueFixture& t, ContentAddresses&) { t.content->Stop(); },
     "no_server_connection_text"},
    {"NoDownloadURL", [](CatalogueFixture&, ContentAddresses& s) { s.downloadURL = ""; },
     "no_server_connection_text"},
};

class NoConnectionPullTest : public CatalogueDownloadTest,
                             public ::testing::WithParamInterface<NoConnectionCase> {};

} // namespace

TEST_P(NoConnectionPullTest, APullWithNothingToReadTellsWhatIsMissing) {
    ContentAddresses s = Settings();
    GetParam().arrange(*this, s);
    Start(s);
    ASSERT_TRUE(PullAndWait());
    EXPECT_EQ(*answers, std::vector<bool>{false});
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Not on device and no internet!!!!"));
    h.Step();
    ASSERT_EQ(OpenBoxes().size(), 1u);
    MessageBox* box = NewestBox();
    EXPECT_TRUE(BoxShows(box, "error_text", T(GetParam().message)));
    EXPECT_EQ(box->buttonText->GetText(), T("ok"));
    EXPECT_FALSE(box->buttonTwoObj->ActiveSelf());
    h.Click(box->buttonOne->GetNode());
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_TRUE(DeviceFileNames().empty());
    EXPECT_EQ(dd->GetBooks(), nullptr);
    EXPECT_TRUE(dd->IsReady());
}

INSTANTIATE_TEST_SUITE_P(Cases, NoConnectionPullTest, ::testing::ValuesIn(kNoConnectionCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(CatalogueDownloadTest, APullWithoutTheServerReadsTheCopyAndShowsNoError) {
    PutOnDevice("booksData.json", oldCatalogue); // no icon: no start-up refresh
    content->SetFault("booksData.json", {.status = 500});
    Start();
    ASSERT_TRUE(dd->IsReady());
    ASSERT_TRUE(PullAndWait());
    EXPECT_EQ(*answers, std::vector<bool>{true});
    EXPECT_EQ(BookIds(), std::vector<std::string>{"Old Book"});
    EXPECT_EQ(content->RequestCount("booksData.json"), 1u);
    // Only the icon step's question: no error box.
    for (engine::Node* node : OpenBoxes())
        EXPECT_EQ(node->GetComponent<MessageBox>()->titleText->GetText(),
                  T("download_books_permission_title_text"));
}

namespace {

struct DownloadFaultCase {
    const char* what;
    contentserver::Fault fault; // for the download; the probe before it is answered
    bool succeeds;
    const char* errorFragment; // in the box's appended error text; "" for any
};

class DownloadFaultTest : public CatalogueDownloadTest,
                          public ::testing::WithParamInterface<DownloadFaultCase> {};

const DownloadFaultCase kDownloadFaults[] = {
    {"Http404", {.status = 404, .afterRequests = 1}, false, "404"},
    {"Http500", {.status = 500, .afterRequests = 1}, false, "500"},
    {"DroppedMidBody", {.dropAfterBytes = 40, .afterRequests = 1}, false, ""},
    {"NoContentLength", {.omitContentLength = true, .afterRequests = 1}, true, ""},
    {"BrokenChunking", {.omitContentLength = true, .dropAfterBytes = 40, .afterRequests = 1}, false, ""},
    {"ContentLengthNotANumber", {.contentLengthText = "abc", .afterRequests = 1}, false, ""},
    {"ShortBody", {.contentLengthText = "100000", .afterRequests = 1}, false, ""},
    {"RedirectToAFile", {.afterRequests = 1, .redirectTo = "file:///etc/hostname"}, false, ""},
    {"RedirectLoop", {.afterRequests = 1, .redirectTo = "/public/files/booksData.json"}, false, "edirect"},
};

} // namespace

// The probe passes and the download after it fails: the reader is told, the
// copy on the device stays as it was and is read instead, and the pull says
// that it failed.
TEST_P(DownloadFaultTest, AFailedTransferKeepsTheCopyAndGoesOnWithIt) {
    const DownloadFaultCase& c = GetParam();
    PutOldCatalogueWithIcon();
    PutNewIcons();
    content.Write("booksData.json", oldCatalogue);
    Start(); // the start-up refresh finds the server's catalogue unchanged
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    content.Write("booksData.json", newCatalogue);
    content->ResetRequestCounts();
    content->SetFault("booksData.json", c.fault);
    ASSERT_TRUE(PullAndWait());
    h.Step();

    const auto copy = ReadDevice("booksData.json");
    ASSERT_TRUE(copy);
    EXPECT_FALSE(ReadDevice("booksDataDummy.json"));
    EXPECT_TRUE(dd->IsReady());
    if (c.succeeds) {
        EXPECT_EQ(*copy, newCatalogue);
        EXPECT_EQ(*answers, std::vector<bool>{true});
        EXPECT_EQ(BookIds(), (std::vector<std::string>{"Fox", "Owl"}));
        EXPECT_TRUE(OpenBoxes().empty());
        return;
    }
    EXPECT_EQ(*copy, oldCatalogue);
    EXPECT_EQ(*answers, std::vector<bool>{false});
    EXPECT_GE(content->RequestCount("booksData.json"), 2u) << "the probe passed and the download was tried";
    EXPECT_EQ(BookIds(), std::vector<std::string>{"Old Book"}); // the copy, read again
    EXPECT_NE(dd->GetBooks()->books[0]->GetIconTexture(), nullptr);
    ASSERT_EQ(OpenBoxes().size(), 1u);
    MessageBox* box = NewestBox();
    const std::string prefix = ErrorWhile("loading books data");
    const std::string message = box->messageText->GetText();
    EXPECT_EQ(box->titleText->GetText(), T("error"));
    EXPECT_TRUE(StartsWith(message, prefix)) << message;
    EXPECT_GT(message.size(), prefix.size()) << "the request's error text";
    EXPECT_NE(message.find(c.errorFragment, prefix.size()), std::string::npos) << message;
    EXPECT_EQ(box->buttonText->GetText(), T("ok"));
    EXPECT_FALSE(box->buttonTwoObj->ActiveSelf());
    // The app goes on, and the catalogue it had is still the one it starts with.
    h.Click(box->buttonOne->GetNode());
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_TRUE(dd->CheckIfBooksLoadedAndSavedToDevice());
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadFaultTest, ::testing::ValuesIn(kDownloadFaults),
                         [](const auto& info) { return std::string(info.param.what); });

namespace {

// A body that a transfer reports as a success but that is no catalogue.
struct HostileBodyCase {
    const char* what;
    std::string body;           // served as booksData.json
    contentserver::Fault fault; // on it, for every request
    const char* reason;         // in the log line that says why the body is not used
};

std::string Nested(std::size_t depth, bool closed) {
    return std::string(depth, '[') + (closed ? std::string(depth, ']') : std::string());
}

const HostileBodyCase kHostileBodies[] = {
    {"NotModified", "", {.status = 304}, "empty"},
    {"EmptyOk", "", {}, "empty"},
    {"ClosedMidHeader", "", {.closeMidHeader = true}, "empty"},
    {"CutWithoutLength",
     R"([{"name": {"ru": "Lis", "uz": "Tulki", "en": "Fox", "jp": ""}, "video_ru": ["fox_01.mp4"]}])",
     {.dropAfterBytes = 60, .closeDelimited = true},
     "not well-formed JSON"},
    {"CaptivePortalPage",
     "<!DOCTYPE html><html><body>Sign in to the Wi-Fi</body></html>",
     {},
     "not well-formed JSON"},
    {"JsonObject", R"({"books": [{"name": {"en": "Fox"}}]})", {}, "an object, not an array"},
    {"WrongMemberTypes", R"([{"name": 42}, {"video_ru": "x"}, 7])", {}, "none of its 3 books"},
    {"InvalidUtf8", "[{\"name\": {\"en\": \"F\xC3\x28x\"}}]", {}, "not valid UTF-8"},
    {"DeeplyNestedClosed", Nested(200000, true), {}, "nests deeper than 1024 levels"},
    {"DeeplyNestedOpen", Nested(200000, false), {}, "not well-formed JSON"},
    {"EmptyArray", "[]", {}, "holds no book"},
    {"NothingButBlankBooks", R"([1,"two",null,true,[],{}])", {}, "none of its 6 books"},
    {"BooksWithoutTitleOrVideos",
     R"([{"name": {"ru": "", "en": "  "}, "video_ru": []}, {"logo": {}}])",
     {},
     "none of its 2 books"},
};

class HostileBodyTest : public CatalogueDownloadTest,
                        public ::testing::WithParamInterface<HostileBodyCase> {};

} // namespace

TEST_P(HostileBodyTest, ABodyThatIsNoCatalogueNeverReplacesTheCopy) {
    const HostileBodyCase& c = GetParam();
    content.Write("booksData.json", c.body);
    content->SetFault("booksData.json", c.fault);
    PutOldCatalogueWithIcon();
    // A download copy left behind by an earlier run is no catalogue either.
    PutOnDevice("booksDataDummy.json", newCatalogue);

    // The start-up refresh downloads the body, refuses it and goes on with the copy.
    Start();
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    EXPECT_TRUE(h.Log().HasContaining(
        eLogLevel::Warning, "The downloaded catalogue is not used, the copy on the device is kept: "));
    bool reasonLogged = false;
    for (const auto& line : h.Log().Lines())
        reasonLogged = reasonLogged || line.text.find(c.reason) != std::string::npos;
    EXPECT_TRUE(reasonLogged) << "the reason names '" << c.reason << "'";
    EXPECT_EQ(ReadDevice("booksData.json"), oldCatalogue);
    EXPECT_FALSE(ReadDevice("booksDataDummy.json"));
    ASSERT_EQ(BookIds(), std::vector<std::string>{"Old Book"});
    EXPECT_NE(dd->GetBooks()->books[0]->GetIconTexture(), nullptr);
    h.Step();
    EXPECT_TRUE(OpenBoxes().empty()); // a copy was there: nothing to tell

    // A pull does the same, and says that it got nothing new.
    ASSERT_TRUE(PullAndWait());
    EXPECT_EQ(*answers, std::vector<bool>{false});
    EXPECT_EQ(ReadDevice("booksData.json"), oldCatalogue);
    EXPECT_EQ(BookIds(), std::vector<std::string>{"Old Book"});
    EXPECT_EQ(DeviceFileNames(), (std::vector<std::string>{"booksData.json", "old.jpg"}));
    // And the next start still finds the catalogue.
    EXPECT_TRUE(dd->CheckIfBooksLoadedAndSavedToDevice());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileBodyTest, ::testing::ValuesIn(kHostileBodies),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(CatalogueDownloadTest, AHostileBodyOnAFreshInstallSaysTheServerGaveNothing) {
    content.Write("booksData.json", "<html>portal</html>");
    Start();
    ASSERT_TRUE(PullAndWait());
    EXPECT_EQ(*answers, std::vector<bool>{false});
    EXPECT_TRUE(DeviceFileNames().empty());
    EXPECT_EQ(dd->GetBooks(), nullptr);
    EXPECT_TRUE(dd->IsReady());
    h.Step();
    ASSERT_EQ(OpenBoxes().size(), 1u);
    EXPECT_TRUE(BoxShows(NewestBox(), "error_text", T("no_server_connection_text")));
}

TEST_F(CatalogueDownloadTest, ABookWithAWrongMemberIsSkippedAndTheOthersKept) {
    auto books = nlohmann::json::parse(CatalogueJson({{"Fox", content.Url("fox.jpg")},
                                                      {"Bad Videos", content.Url("owl.jpg")},
                                                      {"Owl", content.Url("owl.jpg")},
                                                      {"Bad Name", content.Url("owl.jpg")}}));
    books[1]["video_ru"] = "x";
    books[3]["name"] = 42;
    const std::string body = books.dump();
    content.Write("booksData.json", body);
    PutNewIcons();
    Start();
    ASSERT_TRUE(PullAndWait());
    EXPECT_EQ(*answers, std::vector<bool>{true});
    EXPECT_EQ(ReadDevice("booksData.json"), body); // stored as the server sent it
    EXPECT_EQ(BookIds(), (std::vector<std::string>{"Fox", "Owl"}));
    EXPECT_TRUE(
        h.Log().HasContaining(eLogLevel::Warning, "Skipped the catalogue's book at index 1: \"video_ru\""));
    EXPECT_TRUE(
        h.Log().HasContaining(eLogLevel::Warning, "Skipped the catalogue's book at index 3: \"name\""));
    EXPECT_TRUE(dd->IsReady());
    // The copy reads the same way at the next start.
    EXPECT_TRUE(dd->CheckIfBooksLoadedAndSavedToDevice());
}

TEST_F(CatalogueDownloadTest, ATransferThatNeverEndsTimesOut) {
    PutOldCatalogueWithIcon();
    content->SetFault("booksData.json", {.stall = 20s});
    Start();
    // The app waits ten seconds (bench/Timeouts measures that); the test
    // shows with a short wait what the time-out leads to.
    EXPECT_EQ(dd->catalogueTimeoutSeconds, 10.0);
    dd->catalogueTimeoutSeconds = 0.2;
    auto handle = dd->StartTask(dd->DownloadBooksDataJSON());
    ASSERT_TRUE(RunUntil([&] { return handle.IsDone(); }));
    h.Step();
    MessageBox* box = NewestBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(StartsWith(box->messageText->GetText(), ErrorWhile("loading books data")));
    EXPECT_NE(box->messageText->GetText().find("timed out"), std::string::npos)
        << box->messageText->GetText();
    EXPECT_EQ(ReadDevice("booksData.json"), oldCatalogue);
    EXPECT_FALSE(std::filesystem::exists(h.DataFolder() / "booksDataDummy.json"));
}

TEST_F(CatalogueDownloadTest, ACopyThatCannotBeWrittenShowsTheSaveError) {
    // A folder where the catalogue copy goes.
    std::filesystem::create_directories(h.DataFolder() / "booksData.json");
    Start();
    ASSERT_TRUE(PullAndWait());
    EXPECT_EQ(*answers, std::vector<bool>{false});
    h.Step();
    ASSERT_EQ(OpenBoxes().size(), 1u);
    const std::string message = NewestBox()->messageText->GetText();
    EXPECT_TRUE(StartsWith(message, ErrorWhile("saving file"))) << message;
    EXPECT_NE(message.find("booksData.json"), std::string::npos) << message;
    EXPECT_FALSE(ReadDevice("booksDataDummy.json"));
    EXPECT_TRUE(std::filesystem::is_directory(h.DataFolder() / "booksData.json"));
    EXPECT_EQ(dd->GetBooks(), nullptr);
    EXPECT_TRUE(dd->IsReady());
}

TEST_F(CatalogueDownloadTest, ADownloadCopyThatCannotBeWrittenLeavesTheCatalogueCopy) {
    PutOldCatalogueWithIcon();
    std::filesystem::create_directories(h.DataFolder() / "booksDataDummy.json");
    Start();
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    ASSERT_TRUE(PullAndWait());
    EXPECT_EQ(*answers, std::vector<bool>{false});
    h.Step();
    // The start-up refresh and the pull each tell it.
    ASSERT_EQ(OpenBoxes().size(), 2u);
    EXPECT_TRUE(StartsWith(NewestBox()->messageText->GetText(), ErrorWhile("loading books data")))
        << NewestBox()->messageText->GetText();
    EXPECT_EQ(ReadDevice("booksData.json"), oldCatalogue);
    EXPECT_EQ(BookIds(), std::vector<std::string>{"Old Book"});
}

TEST_F(CatalogueDownloadTest, ASecondDownloadWaitsForTheFirst) {
    PutNewIcons();
    content->SetFault("booksData.json", {.stall = 1000ms});
    Start();
    auto first = Pull();
    auto second = Pull();
    // Both probes, then one download at a time.
    ASSERT_TRUE(RunUntil([&] { return content->RequestCount("booksData.json") >= 3; }));
    RunIdle(0.5);
    EXPECT_EQ(content->RequestCount("booksData.json"), 3u);
    ASSERT_TRUE(RunUntil([&] { return first.IsDone() && second.IsDone(); }));
    EXPECT_EQ(content->RequestCount("booksData.json"), 4u);
    EXPECT_EQ(*answers, (std::vector<bool>{true, true}));
    EXPECT_EQ(ReadDevice("booksData.json"), newCatalogue);
    EXPECT_EQ(BookIds(), (std::vector<std::string>{"Fox", "Owl"}));
    EXPECT_TRUE(OpenBoxes().empty());
}

namespace {

class PathFormTest : public CatalogueDownloadTest, public ::testing::WithParamInterface<ePlatformKind> {};

} // namespace

// The desktop hands the HTTP client and the file operations the "file://"
// form of the folder, a phone the plain path: both store the same files.
TEST_P(PathFormTest, APullStoresTheCatalogueAndItsIconsInEitherPathForm) {
    SystemInfo::SetPlatformKindOverride(GetParam());
    Start();
    int events = 0;
    const ListenerId id = DataDownloader::AllIconsFinishedDownloading.AddListener([&events] { ++events; });
    Pull();
    MessageBox* box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr);
    h.Click(box->buttonTwo->GetNode());
    ASSERT_TRUE(RunUntil([&] { return events == 1; }));
    DataDownloader::AllIconsFinishedDownloading.RemoveListener(id);
    EXPECT_EQ(DeviceFileNames(),
              (std::vector<std::string>{".validators.json", "booksData.json", "fox.jpg", "owl.jpg"}));
    EXPECT_EQ(ReadDevice("booksData.json"), newCatalogue);
    EXPECT_TRUE(dd->IsFileIsOnDevice(DevicePath("owl.jpg")));
    EXPECT_TRUE(dd->CheckIfBooksLoadedAndSavedToDevice());
    EXPECT_NE(dd->GetBooks()->books[1]->GetIconTexture(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Platforms, PathFormTest,
                         ::testing::Values(ePlatformKind::Desktop, ePlatformKind::Mobile),
                         [](const auto& info) {
                             return info.param == ePlatformKind::Desktop ? std::string("Desktop")
                                                                         : std::string("Mobile");
                         });

TEST_F(CatalogueDownloadTest, TheRefreshOutlivesScreenChangesAndALaterCopyStepsAside) {
    PutOldCatalogueWithIcon();
    content.Write("booksData.json", oldCatalogue);
    content->SetFault("booksData.json", {.stall = std::chrono::milliseconds(300)});
    Start();
    ASSERT_FALSE(dd->IsReady());
    DataDownloader* first = dd;
    h.Load("BookSelectionScene"); // while the probe is out
    h.Step();
    ASSERT_TRUE(RunUntil([&] { return first->IsReady(); }));
    EXPECT_EQ(DataDownloader::Instance(), first);
    EXPECT_EQ(content->RequestCount("booksData.json"), 2u);
    EXPECT_EQ(BookIds(), std::vector<std::string>{"Old Book"});

    // Back on the first screen: its new DataDownloader destroys its own node.
    h.Load("LanguageSelectionScreen");
    h.Step(2);
    EXPECT_EQ(DataDownloader::Instance(), first);
    ASSERT_NE(h.Find("DataDownloader"), nullptr);
    EXPECT_EQ(h.Find("DataDownloader")->GetComponent<DataDownloader>(), first);
    RunIdle(0.5);
    EXPECT_EQ(content->RequestCount("booksData.json"), 2u); // no second start-up refresh
    EXPECT_TRUE(first->IsReady());
}

namespace {

// A catalogue copy too big to read on the main thread (1,500 books sharing two icon files).
std::string BigCatalogue(const LoopbackContent& content) {
    std::vector<TestBook> books;
    for (int i = 0; i < 1500; ++i)
        books.push_back({"Book " + std::to_string(i), content.Url(i % 2 ? "fox.jpg" : "owl.jpg")});
    return CatalogueJson(books);
}

} // namespace

// The start-up check of a big copy reads it off the main thread first; the
// refresh runs when its icons are there, and nothing runs when they are not.
TEST_F(CatalogueDownloadTest, ABigCopyIsCheckedOffTheMainThreadAtStart) {
    const std::string big = BigCatalogue(content);
    ASSERT_GT(big.size(), DataDownloader::kSmallCatalogueBytes);
    for (bool iconsThere : {true, false}) {
        SCOPED_TRACE(iconsThere ? "icons there" : "an icon missing");
        PutOnDevice("booksData.json", big);
        content.Write("booksData.json", big);
        PutOnDevice("owl.jpg", JpegIcon(32, 32, 2));
        if (iconsThere)
            PutOnDevice("fox.jpg", JpegIcon(32, 32, 1));
        else
            std::filesystem::remove(h.DataFolder() / "fox.jpg");
        content->ResetRequestCounts();
        // The pool's workers are held, so the read cannot end before it is looked at.
        PoolHold hold;
        ASSERT_TRUE(hold.HoldWithin());
        Start();
        h.Step(3);
        EXPECT_FALSE(dd->IsReady()) << "the check is under way";
        EXPECT_EQ(content->TotalRequestCount(), 0u) << "nothing runs before the check decides";
        hold.Release();
        ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
        if (iconsThere) {
            EXPECT_EQ(content->RequestCount("booksData.json"), 2u); // the refresh: probe and download
            ASSERT_NE(dd->GetBooks(), nullptr);
            EXPECT_EQ(dd->GetBooks()->books.size(), 1500u);
            EXPECT_NE(dd->GetBooks()->books[1499]->GetIconTexture(), nullptr);
            EXPECT_TRUE(OpenBoxes().empty());
        } else {
            EXPECT_EQ(content->TotalRequestCount(), 0u);
            EXPECT_EQ(dd->GetBooks(), nullptr);
        }
        EXPECT_EQ(dd->CheckIfBooksLoadedAndSavedToDevice(), iconsThere);
        Restart();
    }
}

// The download copy a killed run left behind goes when the app starts, as
// the other temporary files do, before anything is asked.
TEST_F(CatalogueDownloadTest, ADownloadCopyAKilledRunLeftGoesAtStart) {
    PutOnDevice("booksDataDummy.json", std::string(200000, '['));
    Start();
    EXPECT_FALSE(ReadDevice("booksDataDummy.json"));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Removed a stale temporary file: booksDataDummy.json"));
    EXPECT_TRUE(DeviceFileNames().empty());
    EXPECT_EQ(content->TotalRequestCount(), 0u);
}

// While the body arrives, the download writes its progress to the log:
// "Downloading: " and the fraction so far, a new line when it moved.
TEST_F(CatalogueDownloadTest, TheDownloadLogsItsProgress) {
    std::vector<TestBook> books;
    for (int i = 0; i < 400; ++i)
        books.push_back({"Book " + std::to_string(i), content.Url("b.jpg")});
    const std::string big = CatalogueJson(books);
    ASSERT_GT(big.size(), 40000u);
    content.Write("booksData.json", big);
    content->SetFault("booksData.json", {.bytesPerSecond = big.size() * 2}); // about half a second
    Start();
    ASSERT_TRUE(PullAndWait());
    std::vector<double> progress;
    for (const auto& line : h.Log().Lines())
        if (line.level == eLogLevel::Info && line.text.rfind("Downloading: ", 0) == 0)
            progress.push_back(std::stod(line.text.substr(13)));
    ASSERT_GE(progress.size(), 3u) << "a line at the start, on the way and at the end";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end()), progress.end()) << "no line repeats";
    EXPECT_GE(progress.front(), 0.0);
    EXPECT_LE(progress.back(), 1.0);
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](double p) { return p > 0.0 && p < 1.0; }));
    EXPECT_EQ(ReadDevice("booksData.json"), big);
}
