// From a valid QR text to a playing video: the device copy at once whatever
// the network, the stream from the content server after the probe, and the
// message boxes for "no internet" and "no server" whose "ok" opens the book
// list. Also the whole road from a code in the camera picture.

#include "PlayerFixture.h"

#include "qr/QDispatcher.h"
#include "screens/BookInfoManager.h"
#include "screens/BookVideo.h"

using namespace engine;
using namespace playertest;

namespace {

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparison of a
// downloaded video relies on. A file that cannot be opened gives an empty string, not an error.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class QRCodeToVideoTest : public PlayerTest {
  protected:
    // The member content is ready before this body runs although it is declared below it. Whether
    // the server came up can only be asserted in a test body, so the tests begin with
    // content.Started().
    QRCodeToVideoTest() { ServeAppFiles(content); }
    LoopbackContent content;
};

} // namespace

TEST_F(QRCodeToVideoTest, VideoOnTheDevicePlaysAtOnceOfflineWithoutProbeOrPanel) {
    ASSERT_TRUE(content.Started());
    ReachabilityOverride offline(eNetworkReachability::NotReachable);
    ScreenOptions s = VideoScreenOptions(content);
    // The public probe address leads to a closed port, so a probe would fail here, and it would
    // not show in the request count of the content server either. That is why the log is searched
    // for the connection check at the end.
    s.content->publicProbeURL = ClosedPortUrl("probe.html");
    Enter(MakeBook("Tones", {"clip.mp4"}, false), s);
    // The bytes of tracks3.mp4 are stored under the name the book uses. Each audio track carries
    // its own tone, so the sound tells which track plays: language 2 is expected at 660 Hz,
    // language 3 at 880 and language 4 at 1100.
    PutOnDevice("clip.mp4", FileBytes(Media("tracks3.mp4")));
    LocalizationManager::Instance()->SelectLanguage(2);

    Reader()->StopReadingFromCamera();
    // This skips the camera and the reader's own check of the code, so the test stops the reading
    // itself beforehand.
    Videos()->OnQRCodeFound("clip.mp4");
    // Within the call: the device path, no loading panel.
    ASSERT_NE(Player(), nullptr);
    EXPECT_EQ(Player()->Url(), DevicePath("clip.mp4"));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Video exists on Device! Using local URL"));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, DevicePath("clip.mp4")));
    EXPECT_FALSE(LoadingPanelOpen());
    EXPECT_TRUE(VideoPanel() && VideoPanel()->ActiveSelf());
    // The panel is looked for again after a frame, so that one opened late by the call would be
    // noticed too.
    h.Step();
    EXPECT_FALSE(LoadingPanelOpen());

    ASSERT_TRUE(WaitUntilPlaying());
    // Sound captured so far is thrown away and more than 0.8 s of new sound awaited, so the tone
    // is judged on steady playback and not on the start.
    capture->Clear();
    ASSERT_TRUE(RunFor([&] { return capture->Seconds() > 0.8; }, 10));
    EXPECT_EQ(capture->DominantTone(kTrackTones, 0.5), std::optional<double>(660.0));
    EXPECT_EQ(content->TotalRequestCount(), 0u);
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_FALSE(h.Log().HasContaining(eLogLevel::Info, "Checking internet connection"));
}

// A server that tells the length of a video nowhere (a body ended by
// closing the connection, a HEAD without it): the download is kept because
// the file reads as the book's video, and the device copy plays.
TEST_F(QRCodeToVideoTest, AVideoServedWithoutAnyLengthIsDownloadedAndPlaysFromTheDevice) {
    ASSERT_TRUE(content.Started());
    ReachabilityOverride lan(eNetworkReachability::ReachableViaLocalAreaNetwork);
    const std::string bytes = FileBytes(Media("tracks4.mp4"));
    content.Write("clip.mp4", bytes);
    content->SetFault("clip.mp4", {.closeDelimited = true, .headWithoutLength = true});
    Enter(MakeBook("Tones", {"clip.mp4"}, true), VideoScreenOptions(content));
    LocalizationManager::Instance()->SelectLanguage(3);

    DataDownloader::Instance()->DownloadVideo("clip.mp4");
    // The file alone is not the end of the download: the loading panel must be gone as well before
    // the message boxes are counted.
    ASSERT_TRUE(RunFor([&] { return Files::IsFile(DevicePath("clip.mp4")) && !LoadingPanelOpen(); }, 20));
    EXPECT_TRUE(OpenBoxes().empty());
    // The size is compared first for a readable failure. The contents go through EXPECT_TRUE
    // because EXPECT_EQ would print both videos into the test log.
    EXPECT_EQ(FileBytes(Files::ToLocalPath(DevicePath("clip.mp4"))).size(), bytes.size());
    EXPECT_TRUE(FileBytes(Files::ToLocalPath(DevicePath("clip.mp4"))) == bytes);
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "The video came without a declared length and reads as whole"));

    Reader()->StopReadingFromCamera();
    Videos()->OnQRCodeFound("clip.mp4");
    ASSERT_NE(Player(), nullptr);
    // The network is still up here, so the device address shows that the downloaded copy is
    // preferred to the stream.
    EXPECT_EQ(Player()->Url(), DevicePath("clip.mp4"));
    ASSERT_TRUE(WaitUntilPlaying());
    capture->Clear();
    ASSERT_TRUE(RunFor([&] { return capture->Seconds() > 0.8; }, 10));
    EXPECT_EQ(capture->DominantTone(kTrackTones, 0.5), std::optional<double>(880.0));
}

TEST_F(QRCodeToVideoTest, VideoNotOnTheDeviceStreamsFromTheContentServer) {
    ASSERT_TRUE(content.Started());
    content.Write("clip.mp4", FileBytes(Media("tracks4.mp4")));
    Enter(MakeBook("Tones", {"clip.mp4"}, true), VideoScreenOptions(content));
    LocalizationManager::Instance()->SelectLanguage(4);

    Reader()->StopReadingFromCamera();
    Videos()->OnQRCodeFound("clip.mp4");
    // Unlike a video on the device, this one gives no player within the call. The loading panel
    // covers the wait, and the player appears in a later frame once the probe has answered.
    EXPECT_EQ(Player(), nullptr) << "the probe runs first";
    EXPECT_TRUE(LoadingPanelOpen());
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Video does not exists on Device! Stream video from web!"));
    ASSERT_TRUE(RunFor([&] { return Player() != nullptr; }, 10));
    EXPECT_EQ(Player()->Url(), content.Url("clip.mp4"));
    h.Step();
    EXPECT_FALSE(LoadingPanelOpen());
    EXPECT_TRUE(OpenBoxes().empty());
    // One request goes to each side: probe.html stands for the public site and booksData.json for
    // the content server. ConnectionStatusTest cuts one of the two at a time.
    EXPECT_EQ(content->RequestCount("probe.html"), 1u);
    EXPECT_EQ(content->RequestCount("booksData.json"), 1u);

    ASSERT_TRUE(WaitUntilPlaying());
    capture->Clear();
    ASSERT_TRUE(RunFor([&] { return capture->Seconds() > 0.8; }, 10));
    EXPECT_EQ(capture->DominantTone(kTrackTones, 0.5), std::optional<double>(1100.0));
    // The count has only a lower bound, since a player may ask for a streamed file in several
    // requests.
    EXPECT_GE(content->RequestCount("clip.mp4"), 1u);
    // Streamed: nothing lands in the device content folder.
    EXPECT_FALSE(ReadDevice("clip.mp4"));
}

// The flag publicSiteUp picks which address is cut. True closes the catalogue's address and
// expects the "no server" text; false closes the public probe's and expects the "no internet"
// text.
struct StatusCase {
    const char* name;
    const char* message;
    bool publicSiteUp;
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of the
// raw bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class ConnectionStatusTest : public QRCodeToVideoTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ConnectionStatusTest, StatusShowsItsBoxAndOkOpensTheBookList) {
    const StatusCase& c = GetParam();
    ASSERT_TRUE(content.Started());
    ScreenOptions s = VideoScreenOptions(content);
    if (c.publicSiteUp)
        s.content->downloadURL = ClosedPortUrl("booksData.json");
    else
        s.content->publicProbeURL = ClosedPortUrl("probe.html");
    Enter(MakeBook("Tones", {"clip.mp4"}, false), s);
    Reader()->StopReadingFromCamera();

    Videos()->OnQRCodeFound("clip.mp4");
    EXPECT_TRUE(LoadingPanelOpen());
    ASSERT_TRUE(RunFor([] { return !OpenBoxes().empty(); }, 10));
    h.Step();
    EXPECT_FALSE(LoadingPanelOpen());
    // This has to be an ASSERT: the lines below read through the pointer to the newest box.
    ASSERT_EQ(OpenBoxes().size(), 1u);
    MessageBox* box = NewestBox();
    EXPECT_EQ(box->titleText->GetText(), T("error_text"));
    EXPECT_EQ(box->messageText->GetText(), T(c.message));
    EXPECT_EQ(box->buttonText->GetText(), T("ok"));
    EXPECT_FALSE(box->buttonTwoObj->ActiveSelf());
    // Never taken for an address, and the reader stays stopped.
    EXPECT_EQ(Player(), nullptr);
    EXPECT_FALSE(VideoPanel());
    EXPECT_FALSE(CameraReading());
    // The reader must not start again by itself some frames after the box has opened.
    RunFrames(0.3);
    EXPECT_FALSE(CameraReading());

    // The box is not touched after this click, because the change of screen may take it away.
    h.Click(box->buttonOne->GetNode());
    h.Step();
    EXPECT_EQ(Screens::ActiveName(), "BookSelectionScene");
    EXPECT_TRUE(OpenBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, ConnectionStatusTest,
                         ::testing::Values(StatusCase{"NoInternet", "no_internet_access_text", false},
                                           StatusCase{"NoServer", "no_server_connection_text", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QRCodeToVideoTest, CodeInTheCameraPicturePlaysItsVideoAndClosingReadsAgain) {
    ASSERT_TRUE(content.Started());
    QDispatcher::Initialize();
    ScreenOptions s = VideoScreenOptions(content);
    s.cameraSource = CameraPicture("clip.mp4");
    // The code's video is second in the book, so a player that simply took the book's first video
    // would fail the address check.
    Enter(MakeBook("Tones", {"other.mp4", "clip.mp4"}, false), s);
    PutOnDevice("clip.mp4", FileBytes(Media("tracks3.mp4")));
    LocalizationManager::Instance()->SelectLanguage(3);

    ASSERT_TRUE(RunFor([&] { return Player() != nullptr; }, 15)) << "the code was not read";
    EXPECT_EQ(Reader()->ScanResult(), std::optional<std::string>("clip.mp4"));
    // Nothing in this test stops the camera, so the reader must have done it on finding the code.
    EXPECT_FALSE(CameraReading());
    EXPECT_EQ(Player()->Url(), DevicePath("clip.mp4"));
    ASSERT_TRUE(WaitUntilPlaying());
    capture->Clear();
    ASSERT_TRUE(RunFor([&] { return capture->Seconds() > 0.8; }, 10));
    EXPECT_EQ(capture->DominantTone(kTrackTones, 0.5), std::optional<double>(880.0));
    EXPECT_EQ(content->TotalRequestCount(), 0u);

    // The picture still shows the code. The checks therefore follow the close with no frame
    // between, before the reader can find it again.
    Videos()->CloseVideo();
    EXPECT_TRUE(CameraReading());
    EXPECT_TRUE(h.Find("QRPanel"));
}

// A refresh that ends while a book is open on the QR screen: the open book
// is the new catalogue's record, the detail panel has a row for the video it
// added, and that video's code plays.
TEST_F(QRCodeToVideoTest, AVideoARefreshAddsToTheOpenBookHasItsRowAndItsCodePlays) {
    ASSERT_TRUE(content.Started());
    content.Write("booksData.json",
                  R"js([{"name": {"ru": "Tones (ru)", "uz": "Tones (uz)", "en": "Tones", "jp": ""},
                                           "video_ru": ["clip.mp4", "added.mp4"]}])js");
    Enter(MakeBook("Tones", {"clip.mp4"}, false), VideoScreenOptions(content));
    PutOnDevice("added.mp4", FileBytes(Media("tracks3.mp4")));
    auto* info = h.Find("BookInfoManager")->GetComponent<BookInfoManager>();
    ASSERT_EQ(info->BookVideos().size(), 1u);

    DataDownloader* dd = DataDownloader::Instance();
    auto refresh = dd->StartTask(dd->DownloadBooksData(false, true, {}));
    // The refresh is a task that moves on with the frames, so it needs RunFor to reach its end.
    ASSERT_TRUE(RunFor([&] { return refresh.IsDone(); }, 10));
    AppManager* app = AppManager::Instance();
    ASSERT_NE(app->CurrentBook, nullptr);
    ASSERT_NE(dd->GetBooks(), nullptr);
    // The open book must be the new catalogue's own record, not the old one with its list filled
    // in.
    EXPECT_EQ(app->CurrentBook, dd->GetBooks()->books[0]);
    EXPECT_EQ(app->CurrentBook->GetVideoURLs(), (std::vector<std::string>{"clip.mp4", "added.mp4"}));
    // The rows are read after one more frame, which gives the detail panel time to follow the new
    // record.
    h.Step();
    ASSERT_EQ(info->BookVideos().size(), 2u);
    ASSERT_TRUE(info->BookVideos().at("added.mp4"));
    EXPECT_EQ(info->BookVideos().at("added.mp4")->url, "added.mp4");

    // This enters through the reader, which compares the code with the open book's videos, so the
    // added video must be known there as well as to the player.
    Reader()->OnQRFound("added.mp4");
    EXPECT_TRUE(OpenBoxes().empty()) << "the code is one of the open book's";
    ASSERT_NE(Player(), nullptr);
    EXPECT_EQ(Player()->Url(), DevicePath("added.mp4"));
    ASSERT_TRUE(WaitUntilPlaying());
}

// A refresh that leaves the open book's videos as they were leaves its rows.
TEST_F(QRCodeToVideoTest, ARefreshThatKeepsTheOpenBooksVideosKeepsItsRows) {
    ASSERT_TRUE(content.Started());
    content.Write("booksData.json",
                  R"js([{"name": {"ru": "Tones (ru)", "uz": "Tones (uz)", "en": "Tones", "jp": ""},
                                           "video_ru": ["clip.mp4"]}])js");
    Enter(MakeBook("Tones", {"clip.mp4"}, false), VideoScreenOptions(content));
    auto* info = h.Find("BookInfoManager")->GetComponent<BookInfoManager>();
    ASSERT_EQ(info->BookVideos().size(), 1u);
    // The address is kept only to be compared later and is never read through. A row rebuilt for
    // the same video would pass the checks of count and key, but not this one.
    BookVideo* row = info->BookVideos().at("clip.mp4").Get();

    DataDownloader* dd = DataDownloader::Instance();
    auto refresh = dd->StartTask(dd->DownloadBooksData(false, true, {}));
    ASSERT_TRUE(RunFor([&] { return refresh.IsDone(); }, 10));
    h.Step();
    // The record behind the open book is replaced even though its videos are the same, so the row
    // has to outlive that exchange.
    EXPECT_EQ(AppManager::Instance()->CurrentBook, dd->GetBooks()->books[0]);
    ASSERT_EQ(info->BookVideos().size(), 1u);
    EXPECT_EQ(info->BookVideos().at("clip.mp4").Get(), row);
}
