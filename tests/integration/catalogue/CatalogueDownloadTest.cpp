// Catalogue download and load against the loopback content server: when
// requests go out, what a failed or odd transfer shows, and that the copy
// on the device is always a whole catalogue, old or new.

#include "CatalogueFixture.h"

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
        WriteDeviceFile(h, "booksData.json", oldCatalogue);
        WriteDeviceFile(h, "old.jpg", JpegIcon(32, 32, 3));
    }
    // The new catalogue's icons, so that loading it asks nothing.
    void PutNewIcons() {
        WriteDeviceFile(h, "fox.jpg", JpegIcon(32, 32, 1));
        WriteDeviceFile(h, "owl.jpg", JpegIcon(32, 32, 2));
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
    EXPECT_TRUE(DeviceFileNames(h).empty());
    EXPECT_EQ(dd->GetBooks(), nullptr);

    ASSERT_TRUE(PullAndWait());
    EXPECT_EQ(*answers, std::vector<bool>{true});
    EXPECT_EQ(content->RequestCount("booksData.json"), 2u); // the probe, then the download
    EXPECT_EQ(ReadDeviceFile(h, "booksData.json"), newCatalogue);
    EXPECT_EQ(ReadDeviceFile(h, "booksDataDummy.json"), newCatalogue); // the download copy stays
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
    EXPECT_TRUE(DeviceFileNames(h).empty());
}

TEST_F(CatalogueDownloadTest, TheStartUpRefreshReplacesTheCopyAndEndsReady) {
    PutOldCatalogueWithIcon();
    const std::string updated = CatalogueJson({{"Old Book", content.Url("old.jpg"), "新しい"}});
    content.Write("booksData.json", updated);
    Start();
    EXPECT_FALSE(dd->IsReady()); // from creation on
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    EXPECT_EQ(ReadDeviceFile(h, "booksData.json"), updated);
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
    CatalogueSettings s = Settings();
    if (!c.publicSiteUp)
        s.publicProbeURL = DeadUrl();
    Start(s);
    EXPECT_FALSE(dd->IsReady());
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    EXPECT_EQ(BookIds(), std::vector<std::string>{"Old Book"});
    EXPECT_EQ(ReadDeviceFile(h, "booksData.json"), oldCatalogue);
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
    CatalogueSettings s = Settings();
    s.downloadURL = "";
    Start(s);
    EXPECT_TRUE(h.Log().Has(eLogLevel::Error, "No download URL set!"));
    RunIdle(0.5);
    EXPECT_FALSE(dd->IsReady());
    EXPECT_EQ(content->TotalRequestCount(), 0u);
    EXPECT_EQ(site->TotalRequestCount(), 0u);
    EXPECT_EQ(dd->GetBooks(), nullptr);
}

namespace {

struct NoConnectionCase {
    const char* what;
    std::function<void(CatalogueFixture&, CatalogueSettings&)> arrange;
    const char* message;
};

const NoConnectionCase kNoConnectionCases[] = {
    {"NoInternet", [](CatalogueFixture&, CatalogueSettings& s) { s.publicProbeURL = DeadUrl(); },
     "no_internet_access_text"},
    {"CatalogueAnswers404",
     [](CatalogueFixture& t, CatalogueSettings&) { t.content->SetFault("booksData.json", {.status = 404}); },
     "no_server_connection_text"},
    {"ServerDown", [](CatalogueFixture& t, CatalogueSettings&) { t.content->Stop(); },
     "no_server_connection_text"},
    {"NoDownloadURL", [](CatalogueFixture&, CatalogueSettings& s) { s.downloadURL = ""; },
     "no_server_connection_text"},
};

class NoConnectionPullTest : public CatalogueDownloadTest,
                             public ::testing::WithParamInterface<NoConnectionCase> {};

} // namespace

TEST_P(NoConnectionPullTest, APullWithNothingToReadTellsWhatIsMissing) {
    CatalogueSettings s = Settings();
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
    EXPECT_TRUE(DeviceFileNames(h).empty());
    EXPECT_EQ(dd->GetBooks(), nullptr);
    EXPECT_TRUE(dd->IsReady());
}

INSTANTIATE_TEST_SUITE_P(Cases, NoConnectionPullTest, ::testing::ValuesIn(kNoConnectionCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(CatalogueDownloadTest, APullWithoutTheServerReadsTheCopyAndShowsNoError) {
    WriteDeviceFile(h, "booksData.json", oldCatalogue); // no icon: no start-up refresh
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
    std::function<void(CatalogueDownloadTest&)> arrange;
    bool succeeds;
    const char* errorFragment; // in the box's appended error text; "" for any
};

class DownloadFaultTest : public CatalogueDownloadTest,
                          public ::testing::WithParamInterface<DownloadFaultCase> {};

const DownloadFaultCase kDownloadFaults[] = {
    {"ServerDown", [](CatalogueDownloadTest& t) { t.content->Stop(); }, false, ""},
    {"Http404", [](CatalogueDownloadTest& t) { t.content->SetFault("booksData.json", {.status = 404}); },
     false, "404"},
    {"Http500", [](CatalogueDownloadTest& t) { t.content->SetFault("booksData.json", {.status = 500}); },
     false, "500"},
    {"DroppedMidBody",
     [](CatalogueDownloadTest& t) { t.content->SetFault("booksData.json", {.dropAfterBytes = 40}); }, false,
     ""},
    {"NoContentLength",
     [](CatalogueDownloadTest& t) { t.content->SetFault("booksData.json", {.omitContentLength = true}); },
     true, ""},
    {"NoContentLengthDropped",
     [](CatalogueDownloadTest& t) {
         t.content->SetFault("booksData.json", {.omitContentLength = true, .dropAfterBytes = 40});
     },
     false, ""},
    {"ContentLengthNotANumber",
     [](CatalogueDownloadTest& t) { t.content->SetFault("booksData.json", {.contentLengthText = "abc"}); },
     false, ""},
    {"ContentLengthLongerThanTheBody",
     [](CatalogueDownloadTest& t) {
         t.content->SetFault("booksData.json",
                             {.contentLengthText = std::to_string(t.newCatalogue.size() + 1000)});
     },
     false, ""},
};

} // namespace

// The transfer itself (the probe before it is covered on its own).
TEST_P(DownloadFaultTest, AFailedTransferLeavesTheCopyAsItWas) {
    const DownloadFaultCase& c = GetParam();
    WriteDeviceFile(h, "booksData.json", oldCatalogue);
    PutNewIcons();
    Start();
    c.arrange(*this);
    auto handle = dd->StartTask(dd->DownloadBooksDataJSON());
    ASSERT_TRUE(RunUntil([&] { return handle.IsDone(); }));
    h.Step();

    const auto copy = ReadDeviceFile(h, "booksData.json");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(*copy == oldCatalogue || *copy == newCatalogue) << "a partial copy: " << *copy;
    if (c.succeeds) {
        EXPECT_EQ(*copy, newCatalogue);
        EXPECT_EQ(BookIds(), (std::vector<std::string>{"Fox", "Owl"}));
        EXPECT_TRUE(OpenBoxes().empty());
        EXPECT_TRUE(dd->IsReady());
        return;
    }
    EXPECT_EQ(*copy, oldCatalogue);
    EXPECT_EQ(dd->GetBooks(), nullptr); // not read again, no icon step
    ASSERT_EQ(OpenBoxes().size(), 1u);
    MessageBox* box = NewestBox();
    const std::string prefix = T("error") + " while loading books data: ";
    const std::string message = box->messageText->GetText();
    EXPECT_EQ(box->titleText->GetText(), T("error"));
    EXPECT_TRUE(StartsWith(message, prefix)) << message;
    EXPECT_GT(message.size(), prefix.size()) << "the request's error text";
    EXPECT_NE(message.find(c.errorFragment, prefix.size()), std::string::npos) << message;
    EXPECT_EQ(box->buttonText->GetText(), T("ok"));
    EXPECT_FALSE(box->buttonTwoObj->ActiveSelf());
    // The app goes on.
    h.Click(box->buttonOne->GetNode());
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_TRUE(dd->CheckIfBooksLoadedAndSavedToDevice() == false);
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadFaultTest, ::testing::ValuesIn(kDownloadFaults),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(CatalogueDownloadTest, ACatalogueThatIsNotAJsonArrayIsStoredButNotLoaded) {
    PutNewIcons();
    Start();
    ASSERT_TRUE(PullAndWait());
    ASSERT_EQ(BookIds(), (std::vector<std::string>{"Fox", "Owl"}));
    const std::string bodies[] = {R"({"books": []})", "not json at all", "", "[1, 2]",
                                  R"([{"name": "flat"}])"};
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        content.Write("booksData.json", body);
        answers->clear();
        h.Log().Clear();
        ASSERT_TRUE(PullAndWait());
        EXPECT_EQ(*answers, std::vector<bool>{true});
        EXPECT_EQ(ReadDeviceFile(h, "booksData.json"), body); // stored as the server sent it
        EXPECT_TRUE(h.Log().Has(eLogLevel::Error, "Empty JSON!"));
        EXPECT_EQ(dd->GetBooks(), nullptr);
        EXPECT_TRUE(dd->IsReady());
        h.Step();
        EXPECT_TRUE(OpenBoxes().empty());
        // The next start finds a copy it cannot read and refreshes it.
        EXPECT_TRUE(dd->CheckIfBooksLoadedAndSavedToDevice());
    }
}

TEST_F(CatalogueDownloadTest, ATransferThatNeverEndsTimesOutAfterTenSeconds) {
    WriteDeviceFile(h, "booksData.json", oldCatalogue);
    content->SetFault("booksData.json", {.stall = 20s});
    Start();
    const auto t0 = std::chrono::steady_clock::now();
    auto handle = dd->StartTask(dd->DownloadBooksDataJSON());
    ASSERT_TRUE(RunUntil([&] { return handle.IsDone(); }, 15));
    const double took = Since(t0);
    EXPECT_GE(took, 9.9);
    EXPECT_LT(took, 12.0);
    h.Step();
    MessageBox* box = NewestBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(StartsWith(box->messageText->GetText(), T("error") + " while loading books data: "));
    EXPECT_EQ(ReadDeviceFile(h, "booksData.json"), oldCatalogue);
}

TEST_F(CatalogueDownloadTest, ACopyThatCannotBeWrittenShowsTheSaveError) {
    // A folder where the catalogue copy goes.
    std::filesystem::create_directories(h.DataFolder() / "booksData.json");
    Start();
    ASSERT_TRUE(PullAndWait());
    EXPECT_EQ(*answers, std::vector<bool>{true});
    h.Step();
    ASSERT_EQ(OpenBoxes().size(), 1u);
    const std::string message = NewestBox()->messageText->GetText();
    EXPECT_TRUE(StartsWith(message, T("error") + " while saving file: ")) << message;
    EXPECT_NE(message.find("booksData.json"), std::string::npos) << message;
    EXPECT_EQ(ReadDeviceFile(h, "booksDataDummy.json"), newCatalogue);
    EXPECT_TRUE(std::filesystem::is_directory(h.DataFolder() / "booksData.json"));
    EXPECT_EQ(dd->GetBooks(), nullptr);
}

TEST_F(CatalogueDownloadTest, ADownloadCopyThatCannotBeWrittenLeavesTheCatalogueCopy) {
    WriteDeviceFile(h, "booksData.json", oldCatalogue);
    std::filesystem::create_directories(h.DataFolder() / "booksDataDummy.json");
    Start();
    ASSERT_TRUE(PullAndWait());
    EXPECT_EQ(*answers, std::vector<bool>{true});
    h.Step();
    ASSERT_EQ(OpenBoxes().size(), 1u);
    EXPECT_TRUE(StartsWith(NewestBox()->messageText->GetText(), T("error") + " while loading books data: "))
        << NewestBox()->messageText->GetText();
    EXPECT_EQ(ReadDeviceFile(h, "booksData.json"), oldCatalogue);
    EXPECT_EQ(dd->GetBooks(), nullptr);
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
    EXPECT_EQ(ReadDeviceFile(h, "booksData.json"), newCatalogue);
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
    EXPECT_EQ(DeviceFileNames(h),
              (std::vector<std::string>{"booksData.json", "booksDataDummy.json", "fox.jpg", "owl.jpg"}));
    EXPECT_EQ(ReadDeviceFile(h, "booksData.json"), newCatalogue);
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
