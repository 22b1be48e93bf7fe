#include "QrTestSupport.h"

#include "app/MessageBox.h"
#include "catalogue/DataDownloader.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/media/QrDecoder.h"
#include "engine/media/VideoPlayer.h"
#include "engine/render/QuadRenderer.h"
#include "engine/sys/Permissions.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"
#include "player/QRVideoManager.h"
#include "screens/BooksManager.h"
#include "support/LoopbackContent.h"
#include "support/TestMedia.h"
#include "support/UiText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <tuple>

using namespace engine;
using namespace qrcodes;
using namespace qrtest;

namespace {

constexpr double kStep = 1.0 / 60.0;

class QRReaderTest : public ::testing::Test {
  protected:
    QRReaderTest() : s(HarnessOptions{.clock = eClockMode::FixedStep}) {}

    void SetUp() override { AppManager::Instance()->CurrentBook = FoxBook(kFoxVideos); }
    // A video player's pipeline is released off the main thread: leave no
    // streaming thread running past the test.
    void TearDown() override {
        h.Load("BookSelectionScene");
        h.Step(2);
        EXPECT_TRUE(testmedia::NoPipelinesWithin(20.0));
        EXPECT_EQ(CameraFeed::LivePipelines(), 0);
    }

    QRReader* Reader() { return s.Reader(); }
    QRVideoManager* Videos() {
        Node* n = s.h.Find("QRVideoManager");
        return n ? n->GetComponent<QRVideoManager>() : nullptr;
    }
    MessageBox* Box() { return AppManager::Instance()->messageBox.Get(); }
    double Now() { return s.h.Rt().Time(); }

    // Puts a real video under `name` into the device content folder.
    void PutVideoOnDevice(const std::string& name) {
        std::filesystem::copy_file(std::string(BC_TEST_MEDIA_DIR) + "/tracks3.mp4", s.h.DataFolder() / name);
    }

    QrScreens s;
    Harness& h = s.h;
};

} // namespace

TEST_F(QRReaderTest, AValidCodeStopsReadingAndHandsTheNameToTheVideoController) {
    PutVideoOnDevice("fox_forest_02.mp4");
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = Reader();
    const std::string expectedUrl = Files::PathJoin(DataDownloader::GetPathBasedOnOS(), "fox_forest_02.mp4");

    ASSERT_TRUE(s.Scan(Frame("fox_forest_02.mp4")));
    EXPECT_EQ(reader->ScanResult(), "fox_forest_02.mp4");
    EXPECT_FALSE(reader->Feed()->IsPlaying());
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Video exists on Device! Using local URL"));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, expectedUrl));
    EXPECT_EQ(Videos()->VideoURL(), expectedUrl);
    EXPECT_NE(Videos()->Player(), nullptr);
    EXPECT_EQ(h.Find("QRPanel"), nullptr); // hidden
    EXPECT_NE(h.Find("VideoPanel"), nullptr);
    EXPECT_EQ(Box(), nullptr);

    // Reading stays stopped while the video is open: nothing more is decoded.
    const int decodes = reader->DecodesStarted();
    for (int i = 0; i < 30; ++i) {
        EXPECT_FALSE(s.Push(Frame("fox_forest_03.mp4")));
        h.Step();
    }
    EXPECT_EQ(reader->DecodesStarted(), decodes);
    EXPECT_EQ(Videos()->VideoURL(), expectedUrl);

    // Closing the video starts reading again.
    Videos()->CloseVideo();
    h.Step();
    EXPECT_TRUE(reader->Feed()->IsPlaying());
}

TEST_F(QRReaderTest, TextsThatAreNotAVideoOfTheBookShowTheMessageAndReadingResumesAfterOk) {
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = Reader();
    struct Case {
        const char* text;
        int language;
    };
    const Case cases[] = {
        {"cloud_town_01.mp4", 3},                               // another book's code
        {"FOX_FOREST_01.mp4", 1},                               // letter case
        {"Fox_forest_01.mp4", 4},    {" fox_forest_01.mp4", 2}, // surrounding spaces
        {"fox_forest_01.mp4 ", 3},   {"fox_forest_01", 3},      // part of a name
        {"https://example.com/", 3},                            // some other code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LocalizationManager::Instance()->SelectLanguage(c.language);
        ASSERT_TRUE(s.Scan(Frame(c.text)));
        EXPECT_EQ(reader->ScanResult(), c.text);
        EXPECT_FALSE(reader->Feed()->IsPlaying());
        ASSERT_NE(Box(), nullptr);
        EXPECT_EQ(Box()->titleText->GetText(), T("error_text"));
        EXPECT_EQ(Box()->messageText->GetText(), T("qr_code_not_valid_text"));
        EXPECT_EQ(Box()->buttonText->GetText(), T("ok"));
        EXPECT_FALSE(Box()->buttonTwoObj->ActiveSelf());
        EXPECT_NE(Box()->messageText->GetText(), "Localized Text Not Found!");
        EXPECT_TRUE(Videos()->VideoURL().empty());

        // Reading is still stopped a while later.
        h.Step(30);
        EXPECT_FALSE(reader->Feed()->IsPlaying());

        h.Click(Box()->buttonOne->GetNode());
        const double clicked = Now();
        EXPECT_EQ(Box(), nullptr);
        EXPECT_FALSE(reader->Feed()->IsPlaying());
        ASSERT_TRUE(h.StepUntil([&] { return reader->Feed()->IsPlaying(); }, 60));
        const double resumed = Now();
        EXPECT_GE(resumed - clicked, 0.2 - 1e-9);
        EXPECT_LE(resumed - clicked, 0.2 + kStep + 1e-9);
        EXPECT_FALSE(reader->ScanResult().has_value());
    }
    EXPECT_TRUE(Videos()->VideoURL().empty());
    EXPECT_EQ(Videos()->Player(), nullptr);
}

// The real book list and the real scanner: the list tells the scanner which
// books it shows, so a code of the second card, scanned in the book of the
// first, is offered as that book's, and opening it plays the code's video.
TEST_F(QRReaderTest, TheBookListTellsTheScannerWhichBooksItShows) {
    h.Load("BookSelectionScene");
    h.Step();
    BooksManager* list = nullptr;
    ASSERT_TRUE(h.StepUntil(
        [&] {
            Node* n = h.Find("BooksManager");
            list = n ? n->GetComponent<BooksManager>() : nullptr;
            return list && list->MyBooks().size() >= 2 &&
                   list->booksContainer->FindChild(list->MyBooks()[0]->BookID());
        },
        120));
    const BookItemPtr first = list->MyBooks()[0];
    const BookItemPtr second = list->MyBooks()[1];
    ASSERT_FALSE(second->video_ru.empty());
    const std::string code = second->video_ru.front();
    PutVideoOnDevice(code);

    h.Click(*list->booksContainer->FindChild(first->BookID()));
    ASSERT_TRUE(
        h.StepUntil([&] { return Reader() && Reader()->Feed() && Reader()->Feed()->IsPlaying(); }, 60));
    ASSERT_EQ(AppManager::Instance()->CurrentBook, first);
    ASSERT_TRUE(s.Scan(Frame(code)));
    ASSERT_NE(Box(), nullptr);
    auto* loc = LocalizationManager::Instance();
    EXPECT_EQ(Box()->titleText->GetText(), T("other_book_title_text"));
    EXPECT_EQ(Box()->messageText->GetText(),
              T("qr_code_other_book_text") + loc->GetLocalizedBookData(second->BookID(), "book_title"));
    ASSERT_TRUE(Box()->buttonTwoObj->ActiveSelf());

    h.Click(Box()->buttonTwo->GetNode());
    EXPECT_EQ(AppManager::Instance()->CurrentBook, second);
    ASSERT_TRUE(h.StepUntil([&] { return Videos() && Videos()->Player(); }, 60));
    EXPECT_EQ(Videos()->VideoURL(), Files::PathJoin(DataDownloader::GetPathBasedOnOS(), code));
}

// A code of another book of the list: the message names that book and a
// second button opens it, where the code's video plays; "ok" keeps scanning.
// A book the list hides in Japanese is not offered in Japanese.
TEST_F(QRReaderTest, ACodeOfAnotherListedBookOffersToOpenItAndPlayTheVideo) {
    auto cloud = std::make_shared<BookItem>();
    cloud->name = {"Облачко Нимбус", "Nimbus bulutcha", "Nimbus the Raincloud Goes to Town", ""};
    cloud->video_ru = {"cloud_town_01.mp4", "cloud_town_02.mp4"};
    auto* loc = LocalizationManager::Instance();
    for (const auto& book : {AppManager::Instance()->CurrentBook, BookItemPtr(cloud)})
        loc->AddLocalizedBooksData(book->BookID(), "book_title", book->name, "book_subtitle", {},
                                   "book_description", {}, "book_icon", {});
    AppManager::Instance()->ListedBooks = {AppManager::Instance()->CurrentBook, cloud};
    PutVideoOnDevice("cloud_town_02.mp4");
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = Reader();

    // In Japanese the cloud book has no title and is not on the list.
    loc->SelectLanguage(4);
    ASSERT_TRUE(s.Scan(Frame("cloud_town_02.mp4")));
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->messageText->GetText(), T("qr_code_not_valid_text"));
    EXPECT_FALSE(Box()->buttonTwoObj->ActiveSelf());
    h.Click(Box()->buttonOne->GetNode());
    ASSERT_TRUE(h.StepUntil([&] { return reader->Feed()->IsPlaying(); }, 60));
    // The code just handled counts again once it has been out of view.
    const Texture nothing = Frame();
    ASSERT_TRUE(s.KeepInView(nothing, QRReader::kHandledCodeAbsence + 0.3));

    loc->SelectLanguage(2);
    ASSERT_TRUE(s.Scan(Frame("cloud_town_02.mp4")));
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->titleText->GetText(), T("other_book_title_text"));
    EXPECT_EQ(Box()->messageText->GetText(), T("qr_code_other_book_text") + "Nimbus bulutcha");
    EXPECT_EQ(Box()->buttonText->GetText(), T("ok"));
    EXPECT_TRUE(Box()->buttonTwoObj->ActiveSelf());
    EXPECT_EQ(Box()->buttonTwoText->GetText(), T("open_book_text"));
    // "ok": scanning resumes, the book stays.
    h.Click(Box()->buttonOne->GetNode());
    ASSERT_TRUE(h.StepUntil([&] { return reader->Feed()->IsPlaying(); }, 60));
    EXPECT_NE(AppManager::Instance()->CurrentBook, cloud);
    ASSERT_TRUE(s.KeepInView(nothing, QRReader::kHandledCodeAbsence + 0.3));

    ASSERT_TRUE(s.Scan(Frame("cloud_town_02.mp4")));
    ASSERT_NE(Box(), nullptr);
    h.Click(Box()->buttonTwo->GetNode());
    EXPECT_EQ(AppManager::Instance()->CurrentBook, cloud);
    ASSERT_TRUE(h.StepUntil([&] { return Videos() && Videos()->Player(); }, 60));
    EXPECT_EQ(Videos()->VideoURL(), Files::PathJoin(DataDownloader::GetPathBasedOnOS(), "cloud_town_02.mp4"));
    EXPECT_FALSE(AppManager::Instance()->PendingQRCode.has_value());
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "QR code read: cloud_town_02.mp4"));
    EXPECT_EQ(h.Find("QRPanel"), nullptr);

    // Closed with the page still in view: the opened book's reader counts
    // the code as read, and does not play it again.
    const auto reads = h.Log().Count(eLogLevel::Info, "QR code read: cloud_town_02.mp4");
    Videos()->CloseVideo();
    reader = Reader();
    ASSERT_TRUE(h.StepUntil([&] { return reader->Feed()->IsPlaying(); }, 60));
    ASSERT_TRUE(s.Scan(Frame("cloud_town_02.mp4")));
    h.Step(2);
    EXPECT_EQ(Videos()->Player(), nullptr);
    EXPECT_NE(h.Find("QRPanel"), nullptr);
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "QR code still in view, already handled: cloud_town_02.mp4"));
    EXPECT_EQ(h.Log().Count(eLogLevel::Info, "QR code read: cloud_town_02.mp4"), reads);
}

TEST_F(QRReaderTest, ABookWithoutVideosFindsEveryCodeInvalid) {
    AppManager::Instance()->CurrentBook = FoxBook({});
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = Reader();
    for (const char* text : {"fox_forest_01.mp4", "garden_abc_01.mp4"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(s.Scan(Frame(text)));
        EXPECT_EQ(reader->ScanResult(), text);
        ASSERT_NE(Box(), nullptr);
        EXPECT_EQ(Box()->messageText->GetText(), T("qr_code_not_valid_text"));
        EXPECT_TRUE(Videos()->VideoURL().empty());
        h.Click(Box()->buttonOne->GetNode());
        ASSERT_TRUE(h.StepUntil([&] { return reader->Feed()->IsPlaying(); }, 60));
    }
}

TEST_F(QRReaderTest, FramesWithoutACodeChangeNothing) {
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = Reader();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(s.Scan(Frame()));
    h.Step(5);
    EXPECT_GE(reader->DecodesStarted(), 4);
    EXPECT_TRUE(reader->Feed()->IsPlaying());
    EXPECT_FALSE(reader->ScanResult().has_value());
    EXPECT_EQ(Box(), nullptr);
    EXPECT_TRUE(Videos()->VideoURL().empty());
    EXPECT_FALSE(h.Log().HasContaining(eLogLevel::Warning, "QR"));
}

// Opened 3 s after the start: pacing starts at the clock of the opening,
// so the first new camera frame is read and the next decodes follow 0.2 s
// after the one before, never back to back.
TEST_F(QRReaderTest, PacingStartsAtTheOpeningAndKeepsToOneDecodeEveryFifthOfASecond) {
    h.Step(180);
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = Reader();
    EXPECT_GE(static_cast<double>(reader->NextReadTime()), Now() - 0.2);
    EXPECT_LE(static_cast<double>(reader->NextReadTime()), Now() + 1e-3);
    const Texture frame = Frame();

    std::vector<int> decodeFrames;
    for (int f = 0; f < 300; ++f) {
        ASSERT_TRUE(DecoderFreeWithin(*reader));
        const float before = reader->NextReadTime();
        const int started = reader->DecodesStarted();
        ASSERT_TRUE(s.Push(frame));
        h.Step();
        const bool gateOpen = Now() > static_cast<double>(before);
        const bool decoded = reader->DecodesStarted() == started + 1;
        ASSERT_LE(reader->DecodesStarted(), started + 1) << "frame " << f;
        EXPECT_EQ(decoded, gateOpen) << "frame " << f;
        EXPECT_EQ(reader->NextReadTime(), decoded ? static_cast<float>(Now()) + 0.2f : before)
            << "frame " << f;
        if (decoded)
            decodeFrames.push_back(f);
    }
    ASSERT_GE(decodeFrames.size(), 2u);
    EXPECT_LE(decodeFrames.front(), 1) << "the first new frame after the opening is read";
    for (std::size_t i = 1; i < decodeFrames.size(); ++i) {
        const int gap = decodeFrames[i] - decodeFrames[i - 1];
        EXPECT_GE(gap, 12) << i;
        EXPECT_LE(gap, 13) << i;
    }
    const double seconds = 300 * kStep;
    EXPECT_LE(static_cast<double>(decodeFrames.size()), seconds / 0.2 + 1);
    EXPECT_GE(static_cast<double>(decodeFrames.size()), seconds / 0.2 - 3);
}

// With every pool worker held, a handed-over decode cannot finish: the
// frames that find it in flight once the gate is open start nothing and
// leave nextReadTime alone; the first new frame after it has finished
// starts the next one, and pacing goes on from that moment, not from the
// time the decoder was busy.
TEST_F(QRReaderTest, ABusyDecoderLeavesNextReadTimeWhereItIs) {
    h.Step(600);
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = Reader();
    const Texture frame = Frame();
    PoolHold hold;
    ASSERT_TRUE(hold.HoldWithin());
    ASSERT_TRUE(s.Push(frame));
    h.Step();
    ASSERT_EQ(reader->DecodesStarted(), 1);
    const float after = reader->NextReadTime();
    while (!(Now() > static_cast<double>(after))) {
        ASSERT_TRUE(s.Push(frame));
        h.Step();
    }
    for (int f = 0; f < 30; ++f) {
        ASSERT_TRUE(s.Push(frame));
        h.Step();
        ASSERT_TRUE(reader->Feed()->DidUpdateThisFrame());
        ASSERT_GT(Now(), static_cast<double>(after)); // the gate is open
        EXPECT_EQ(reader->DecoderFlag(), 0);
        EXPECT_EQ(reader->DecodesStarted(), 1) << "frame " << f;
        EXPECT_EQ(reader->NextReadTime(), after) << "frame " << f;
    }
    hold.Release();
    ASSERT_TRUE(DecoderFreeWithin(*reader));
    ASSERT_TRUE(s.Push(frame));
    h.Step();
    EXPECT_EQ(reader->DecodesStarted(), 2);
    EXPECT_FLOAT_EQ(reader->NextReadTime(), static_cast<float>(Now()) + 0.2f);
    // No catching up: the next new frame is not read.
    ASSERT_TRUE(DecoderFreeWithin(*reader));
    ASSERT_TRUE(s.Push(frame));
    h.Step();
    EXPECT_EQ(reader->DecodesStarted(), 2);
}

TEST_F(QRReaderTest, TheQuadIsTurnedAndScaledToTheFeed) {
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = Reader();
    Node* quad = h.Find("CameraQuad");
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->GetComponent<QuadRenderer>()->material.mainTexture, reader->Feed()->Texture());
    struct Case {
        int angle;
        bool mirrored;
        int width, height;
        float expectedY; // twice the orthographic size (10) times height / width
    };
    const Case cases[] = {
        {0, false, 1280, 720, 5.625f},  {90, false, 1280, 720, 5.625f},
        {90, true, 1280, 720, -5.625f}, {270, true, 720, 1280, -10.0f * 1280.0f / 720.0f},
        {180, false, 640, 480, 7.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        reader->Feed()->SetVideoRotationAngle(c.angle);
        reader->Feed()->SetVideoVerticallyMirrored(c.mirrored);
        // Restarting a playing feed applies rotation and scale again.
        reader->StartReadingFromCamera();
        EXPECT_FALSE(reader->CamSizeSetupFinished());
        ASSERT_TRUE(s.Push(Frame({}, c.width, c.height)));
        h.Step();
        EXPECT_TRUE(reader->Feed()->IsPlaying());
        EXPECT_TRUE(reader->CamSizeSetupFinished());
        EXPECT_EQ(reader->RotationVector().x, 0.0f);
        EXPECT_EQ(reader->RotationVector().y, 0.0f);
        EXPECT_EQ(reader->RotationVector().z, static_cast<float>(-c.angle));
        EXPECT_EQ(quad->transform.rotationDegrees, static_cast<float>(-c.angle));
        EXPECT_FLOAT_EQ(quad->transform.scale.x, 10.0f);
        EXPECT_FLOAT_EQ(quad->transform.scale.y, c.expectedY);
        EXPECT_EQ(quad->transform.scale.z, 1.0f);
    }
    // A set-up quad is not touched again until the next restart.
    quad->transform.rotationDegrees = 12.0f;
    ASSERT_TRUE(s.Push(Frame()));
    h.Step();
    EXPECT_EQ(quad->transform.rotationDegrees, 12.0f);
}

TEST_F(QRReaderTest, AFeedNarrowerThanOneHundredPixelsIsNotSetUpButIsRead) {
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = Reader();
    Node* quad = h.Find("CameraQuad");
    const Transform untouched = quad->transform;
    // A small picture that still holds a readable code.
    Texture small = QrEncoder::EncodeRgba("cloud_town_01.mp4", 96);
    ASSERT_LT(small.Width(), 100);
    reader->Feed()->SetVideoRotationAngle(90);
    ASSERT_TRUE(s.Scan(small));
    EXPECT_EQ(reader->Feed()->Width(), small.Width());
    EXPECT_FALSE(reader->CamSizeSetupFinished());
    EXPECT_EQ(quad->transform.rotationDegrees, untouched.rotationDegrees);
    EXPECT_EQ(quad->transform.scale.y, untouched.scale.y);
    EXPECT_EQ(reader->DecodesStarted(), 1);
    EXPECT_EQ(reader->ScanResult(), "cloud_town_01.mp4"); // decoded, found not valid
    ASSERT_NE(Box(), nullptr);
}

TEST_F(QRReaderTest, TurnedAndMirroredCodesAreRead) {
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = Reader();
    // Each a code of its own: one just handled would be ignored.
    const std::tuple<eQuarterTurn, eMirror, const char*> cases[] = {
        {eQuarterTurn::Cw90, eMirror::None, "paper_boat_01.mp4"},
        {eQuarterTurn::None, eMirror::Vertical, "paper_boat_02.mp4"},
        {eQuarterTurn::Cw270, eMirror::Horizontal, "paper_boat_03.mp4"},
    };
    for (auto [turn, mirror, text] : cases) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(s.Scan(Frame(text, 1280, 720, turn, mirror)));
        EXPECT_EQ(reader->ScanResult(), text);
        ASSERT_NE(Box(), nullptr);
        h.Click(Box()->buttonOne->GetNode());
        ASSERT_TRUE(h.StepUntil([&] { return reader->Feed()->IsPlaying(); }, 60));
    }
}

TEST_F(QRReaderTest, AResultThatArrivesWhileReadingIsStoppedIsDropped) {
    PutVideoOnDevice("fox_forest_01.mp4");
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = Reader();
    ASSERT_TRUE(s.Push(Frame("fox_forest_01.mp4")));
    h.Step();
    ASSERT_EQ(reader->DecodesStarted(), 1);
    // Stopped (as the detail panel does) before the result can be dispatched.
    reader->StopReadingFromCamera();
    ASSERT_TRUE(DecoderFreeWithin(*reader));
    h.Step(3);
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "QR result dropped: reading is stopped"));
    EXPECT_FALSE(reader->ScanResult().has_value());
    EXPECT_EQ(Box(), nullptr);
    EXPECT_TRUE(Videos()->VideoURL().empty());

    // Reading again, the same code plays.
    reader->StartReadingFromCamera();
    ASSERT_TRUE(s.Scan(Frame("fox_forest_01.mp4")));
    EXPECT_EQ(reader->ScanResult(), "fox_forest_01.mp4");
    EXPECT_FALSE(Videos()->VideoURL().empty());
}

TEST_F(QRReaderTest, AResultThatArrivesAfterTheScreenWasLeftTouchesNothing) {
    ASSERT_TRUE(s.Open("QRReaderScene"));
    Ref<QRReader> reader(Reader());
    const Texture frame = Frame("fox_forest_01.mp4", 1920, 1080);
    ASSERT_EQ(QrDecoder().Decode(frame.Pixels(), frame.Width(), frame.Height()), "fox_forest_01.mp4");
    // Steps after the reader: in the frame whose decode starts, it asks for
    // the book list, so the screen is gone before the result can arrive.
    bool leftWhileDecoding = false;
    class Leave : public Component {
      public:
        Leave(Ref<QRReader> r, bool& flag) : reader(std::move(r)), left(flag) {}
        Ref<QRReader> reader;
        bool& left;

      private:
        void OnUpdate() override {
            if (reader && reader->DecodesStarted() > 0 && !left) {
                left = true;
                Screens::Load("BookSelectionScene");
            }
        }
    };
    Runtime::Get().CreateRoot("Leave").AddComponent<Leave>(reader, leftWhileDecoding);
    h.Step(); // the hook starts
    ASSERT_TRUE(s.Push(frame));
    h.Step();
    ASSERT_TRUE(leftWhileDecoding);
    EXPECT_FALSE(reader);
    EXPECT_EQ(h.Rt().ActiveScreenName(), "BookSelectionScene");
    ASSERT_TRUE(PoolDrainedWithin());
    h.Step(3);
    EXPECT_EQ(h.Rt().ActiveScreenName(), "BookSelectionScene");
    EXPECT_EQ(Box(), nullptr);
    EXPECT_FALSE(h.Log().HasContaining(eLogLevel::Error, ""));
}

TEST_F(QRReaderTest, WithoutThePermissionAtTheFirstFrameThereIsNoCameraForThisVisit) {
    Permissions::SetDenied(kCameraPermission, true);
    h.Load("QRReaderScene");
    h.Step(3);
    QRReader* reader = Reader();
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "webcam not found"));
    EXPECT_EQ(reader->Feed(), nullptr);
    reader->StartReadingFromCamera(); // nothing to start or stop
    reader->StopReadingFromCamera();
    EXPECT_EQ(reader->Feed(), nullptr);
    // Granted later: still nothing on this visit...
    Permissions::SetDenied(kCameraPermission, false);
    h.Step(10);
    EXPECT_EQ(reader->Feed(), nullptr);
    // ...but the next visit has the camera.
    h.Load("BookSelectionScene");
    h.Step();
    ASSERT_TRUE(s.Open("QRReaderScene"));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "webcam found"));
}

TEST_F(QRReaderTest, ACameraSourceThatIsNotUnderstoodGivesAFeedThatNeverPlays) {
    scenes::AppSettings settings = s.settings;
    settings.cameraSource = "v4l2:front";
    h.AddScreen("BadCameraScene", [settings] { scenes::BuildQRReaderScene(settings); });
    h.Load("BadCameraScene");
    h.Step(3);
    QRReader* reader = Reader();
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Error, "Camera source 'v4l2:front' not understood"));
    ASSERT_NE(reader->Feed(), nullptr);
    EXPECT_FALSE(reader->Feed()->IsPlaying());
    reader->StartReadingFromCamera();
    h.Step(3);
    EXPECT_FALSE(reader->Feed()->IsPlaying());
    EXPECT_EQ(reader->DecodesStarted(), 0);
}

// "none" asks for no camera: none is said to be found, and the feed, which
// never plays, tells the screen there is no camera picture.
TEST_F(QRReaderTest, TheCameraSourceNoneFindsNoWebcam) {
    scenes::AppSettings settings = s.settings;
    settings.cameraSource = "none";
    h.AddScreen("NoCameraScene", [settings] { scenes::BuildQRReaderScene(settings); });
    h.Load("NoCameraScene");
    h.Step(3);
    QRReader* reader = Reader();
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(h.Log().HasContaining(eLogLevel::Info, "webcam found"));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "camera: none asked for, no camera picture"));
    ASSERT_NE(reader->Feed(), nullptr);
    EXPECT_FALSE(reader->Feed()->IsPlaying());
    EXPECT_FALSE(reader->Feed()->Error().empty());
}

// The launcher's default camera when there is none: a printed page seen
// through an image file. Its pipeline is released with the reader.
TEST_F(QRReaderTest, APageSeenThroughAnImageFileCameraIsRead) {
    PutVideoOnDevice("fox_forest_03.mp4");
    Texture page(1240, 1754);
    for (std::size_t i = 0; i < page.MutablePixels().size(); ++i)
        page.MutablePixels()[i] = 255;
    QrEncoder::ComposeRgba(page, QrEncoder::EncodeRgba("fox_forest_03.mp4", 440), 400, 600);
    const auto png = ImageCodec::EncodePng(page);
    const std::string file = (h.DataFolder() / "page.png").string();
    ASSERT_TRUE(Files::WriteAllBytes(file, png).ok);
    s.settings.cameraSource = file;
    h.Rt().SetClockMode(eClockMode::WallClock);
    // Screens were registered with the settings of the fixture: register the
    // reader screen again with this camera under its own name.
    const scenes::AppSettings settings = s.settings;
    h.AddScreen("PageScene", [settings] { scenes::BuildQRReaderScene(settings); });
    h.Load("PageScene");
    h.Step();
    ASSERT_TRUE(h.RunFor([&] { return Videos() && !Videos()->VideoURL().empty(); }, 30.0));
    EXPECT_EQ(Reader()->ScanResult(), "fox_forest_03.mp4");
    // The reader asks for the screen's size (1080 x 1920): the page comes scaled down to fit it.
    EXPECT_EQ(Reader()->Feed()->Width(), 1080);
    EXPECT_EQ(Reader()->Feed()->Height(), 1528);
    h.Load("BookSelectionScene");
    h.Step(2);
    EXPECT_EQ(CameraFeed::LivePipelines(), 0);
}

// Shutting the default pool down is for good, so this runs in a child process.
TEST(QRReaderDeathTest, AHandOverThePoolRefusesReleasesTheDecoder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QrScreens s(HarnessOptions{.clock = eClockMode::FixedStep});
            AppManager::Instance()->CurrentBook = FoxBook(kFoxVideos);
            s.h.Step(60);
            bool ok = s.Open("QRReaderScene");
            QRReader* reader = s.Reader();
            ThreadPool::Default().Shutdown();
            const Texture frame = Frame("fox_forest_01.mp4");
            for (int i = 0; i < 2 && ok; ++i) {
                while (!(s.h.Rt().Time() > static_cast<double>(reader->NextReadTime())))
                    s.h.Step(); // the time gate opens
                const float before = reader->NextReadTime();
                ok = s.Push(frame);
                s.h.Step();
                ok = ok && reader->DecoderFlag() == 1 && reader->NextReadTime() > before &&
                     reader->DecodesStarted() == 0;
            }
            const std::string line =
                "Could not hand the camera frame to a worker: the thread pool refused it";
            ok = ok && s.h.Log().Count(eLogLevel::Warning, line) == 2;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Not on the device: the probe runs against a loopback content server and
// the stream URL is played.
TEST(QRReaderStreamTest, AValidCodeForAVideoNotOnTheDeviceStreamsIt) {
    LoopbackContent content;
    ASSERT_TRUE(content.Started());
    std::filesystem::copy_file(std::string(BC_TEST_MEDIA_DIR) + "/tracks3.mp4",
                               content.Root() / "fox_forest_02.mp4");
    content.Write("booksData.json", "[]");

    QrScreens s(HarnessOptions{.clock = eClockMode::WallClock});
    auto* downloader = DataDownloader::Instance();
    downloader->urlVideoWebPath = content.BaseUrl();
    downloader->downloadURL = content.Url("booksData.json");
    downloader->publicProbeURL = content.Url("booksData.json");
    AppManager::Instance()->CurrentBook = FoxBook(kFoxVideos);
    ASSERT_TRUE(s.Open("QRReaderScene"));
    ASSERT_TRUE(s.Scan(Frame("fox_forest_02.mp4")));
    QRVideoManager* videos = s.h.Find("QRVideoManager")->GetComponent<QRVideoManager>();
    ASSERT_TRUE(s.h.RunFor([&] { return !videos->VideoURL().empty(); }, 20.0));
    EXPECT_EQ(videos->VideoURL(), content.Url("fox_forest_02.mp4"));
    s.h.Load("BookSelectionScene");
    s.h.Step(2);
    EXPECT_TRUE(testmedia::NoPipelinesWithin(20.0)) << "the stream's pipeline was not let go";
}
