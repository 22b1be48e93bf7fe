// The QR reader screen with a camera that keeps a code in view: a code that
// was handled (played, or refused with the message) is not handled again
// while it stays; another code is handled at once; pacing starts at the
// clock of the (re)start; and the open detail panel keeps reading stopped.

#include "QrTestSupport.h"

#include "app/MessageBox.h"
#include "catalogue/DataDownloader.h"
#include "engine/io/Files.h"
#include "engine/media/VideoPlayer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"
#include "player/QRVideoManager.h"
#include "screens/Book.h"
#include "screens/BookInfoManager.h"
#include "screens/BookInfoPanel.h"
#include "screens/BookVideo.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace engine;
using namespace qrtest;

namespace {

class HandledCodeTest : public ::testing::Test {
  protected:
    HandledCodeTest() : s(HarnessOptions{.clock = eClockMode::FixedStep}) {}

    void SetUp() override { AppManager::Instance()->CurrentBook = FoxBook(kFoxVideos); }
    void TearDown() override {
        h.Load("BookSelectionScene");
        h.Step(2);
        EXPECT_TRUE(testmedia::NoPipelinesWithin(20.0));
    }

    QRReader* Reader() { return s.Reader(); }
    QRVideoManager* Videos() { return h.Find("QRVideoManager")->GetComponent<QRVideoManager>(); }
    MessageBox* Box() { return AppManager::Instance()->messageBox.Get(); }
    bool Reading() { return Reader()->Feed()->IsPlaying(); }
    double Now() { return h.Rt().Time(); }

    void PutVideoOnDevice(const std::string& name) {
        std::filesystem::copy_file(testmedia::Media("tracks3.mp4"), h.DataFolder() / name);
    }

    void KeepInView(const Texture& frame, double seconds) { ASSERT_TRUE(s.KeepInView(frame, seconds)); }

    // The code in view until its video is prepared on the video panel.
    bool PlayedWithin(const Texture& frame, double wallSeconds = 20.0) {
        return h.RunFor(
            [&] {
                if (Reading() && DecoderFreeWithin(*Reader()))
                    s.Push(frame);
                return Videos()->Player() && Videos()->Player()->IsPrepared();
            },
            wallSeconds);
    }

    std::size_t Prepared() { return h.Log().Count(eLogLevel::Info, "Done Preparing Video"); }

    QrScreens s;
    Harness& h = s.h;
};

} // namespace

TEST_F(HandledCodeTest, AClosedVideoIsNotReopenedWhileItsCodeStaysButAnotherCodePlaysAtOnce) {
    PutVideoOnDevice("fox_forest_02.mp4");
    PutVideoOnDevice("fox_forest_03.mp4");
    ASSERT_TRUE(s.Open("QRReaderScene"));
    const Texture two = Frame("fox_forest_02.mp4");
    ASSERT_TRUE(PlayedWithin(two));
    h.Step();
    ASSERT_EQ(Prepared(), 1u);

    Videos()->CloseVideo();
    EXPECT_TRUE(Reading());
    const int decodesBefore = Reader()->DecodesStarted();
    KeepInView(two, 3.0);
    EXPECT_GE(Reader()->DecodesStarted() - decodesBefore, 10) << "reading went on";
    EXPECT_TRUE(Reading());
    EXPECT_EQ(Videos()->Player(), nullptr);
    EXPECT_EQ(Prepared(), 1u) << "no second Done Preparing Video";
    EXPECT_EQ(h.Log().Count(eLogLevel::Info, "QR code read: fox_forest_02.mp4"), 1u);
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "QR code still in view, already handled: fox_forest_02.mp4"));

    // Another valid code is handled at once.
    const int decodes = Reader()->DecodesStarted();
    ASSERT_TRUE(s.Scan(Frame("fox_forest_03.mp4")));
    EXPECT_EQ(Reader()->DecodesStarted(), decodes + 1);
    EXPECT_EQ(Videos()->VideoURL(), Files::PathJoin(DataDownloader::GetPathBasedOnOS(), "fox_forest_03.mp4"));
    EXPECT_FALSE(Reading());
}

TEST_F(HandledCodeTest, AHandledCodeCountsAgainOnlyAfterAboutASecondOutOfView) {
    PutVideoOnDevice("fox_forest_02.mp4");
    ASSERT_TRUE(s.Open("QRReaderScene"));
    const Texture code = Frame("fox_forest_02.mp4");
    const Texture nothing = Frame();
    ASSERT_TRUE(PlayedWithin(code));
    Videos()->CloseVideo();

    // Out of view for half a second: still the code just handled.
    KeepInView(nothing, 0.5);
    KeepInView(code, 1.0);
    EXPECT_EQ(Videos()->Player(), nullptr);
    EXPECT_EQ(Reader()->HandledCode(), std::optional<std::string>("fox_forest_02.mp4"));

    // Out of view for longer than a second: shown again, it plays again.
    KeepInView(nothing, QRReader::kHandledCodeAbsence + 0.3);
    EXPECT_FALSE(Reader()->HandledCode().has_value());
    ASSERT_TRUE(PlayedWithin(code));
    EXPECT_EQ(h.Log().Count(eLogLevel::Info, "QR code read: fox_forest_02.mp4"), 2u);
}

// A real camera misses a decode now and then: a code that stayed in view
// for two seconds after its video, then was missing from one frame, is
// still the code just handled when it is read again.
TEST_F(HandledCodeTest, OneMissedDecodeOfACodeInViewDoesNotPlayItAgain) {
    PutVideoOnDevice("fox_forest_02.mp4");
    ASSERT_TRUE(s.Open("QRReaderScene"));
    const Texture code = Frame("fox_forest_02.mp4");
    ASSERT_TRUE(PlayedWithin(code));
    h.Step();
    Videos()->CloseVideo();

    KeepInView(code, 2.0);
    const int before = Reader()->DecodesStarted();
    ASSERT_TRUE(s.Scan(Frame())) << "one decode of a frame without the code";
    EXPECT_EQ(Reader()->DecodesStarted(), before + 1);
    KeepInView(code, 1.5);
    EXPECT_EQ(Videos()->Player(), nullptr);
    EXPECT_TRUE(Reading());
    EXPECT_EQ(Prepared(), 1u) << "no second Done Preparing Video";
    EXPECT_EQ(h.Log().Count(eLogLevel::Info, "QR code read: fox_forest_02.mp4"), 1u);
    EXPECT_EQ(Reader()->HandledCode(), std::optional<std::string>("fox_forest_02.mp4"));
}

TEST_F(HandledCodeTest, AnotherBooksCodeInViewShowsOneMessageNotTwo) {
    ASSERT_TRUE(s.Open("QRReaderScene"));
    const Texture other = Frame("cloud_town_01.mp4");
    ASSERT_TRUE(s.Scan(other));
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->messageText->GetText(),
              LocalizationManager::Instance()->GetLocalizedUIText("qr_code_not_valid_text"));
    h.Click(Box()->buttonOne->GetNode());
    ASSERT_TRUE(h.StepUntil([&] { return Reading(); }, 60));

    KeepInView(other, 3.0);
    EXPECT_EQ(Box(), nullptr) << "no second message";
    EXPECT_TRUE(Reading());
    EXPECT_EQ(h.Log().Count(eLogLevel::Info, "QR code read: cloud_town_01.mp4"), 1u);

    // A valid code after it is handled at once.
    PutVideoOnDevice("fox_forest_01.mp4");
    ASSERT_TRUE(s.Scan(Frame("fox_forest_01.mp4")));
    EXPECT_EQ(Videos()->VideoURL(), Files::PathJoin(DataDownloader::GetPathBasedOnOS(), "fox_forest_01.mp4"));
}

// Ten minutes into the app's clock the screen opens: the first second of
// reading starts at most one decode per 0.2 s, not the 3,000 of the time
// since the start, and later restarts start from their own clock too.
TEST_F(HandledCodeTest, OpenedTenMinutesLateTheFirstSecondHasAtMostSixDecodes) {
    h.Rt().SetClockMode(eClockMode::FixedStep, 10.0);
    h.Step(60);
    h.Rt().SetClockMode(eClockMode::FixedStep, 1.0 / 60.0);
    ASSERT_GE(Now(), 600.0);
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = Reader();
    EXPECT_GE(static_cast<double>(reader->NextReadTime()), Now() - 0.2);

    const Texture frame = Frame();
    auto decodesIn = [&](double seconds) {
        const int before = reader->DecodesStarted();
        std::vector<double> starts;
        const double end = Now() + seconds;
        while (Now() < end) {
            EXPECT_TRUE(DecoderFreeWithin(*reader));
            const int started = reader->DecodesStarted();
            s.Push(frame);
            h.Step();
            if (reader->DecodesStarted() > started)
                starts.push_back(Now());
        }
        for (std::size_t i = 1; i < starts.size(); ++i)
            EXPECT_GE(starts[i] - starts[i - 1], 0.2 - 1e-3) << "decodes " << i - 1 << " and " << i;
        return reader->DecodesStarted() - before;
    };
    const int first = decodesIn(1.0);
    EXPECT_GE(first, 4);
    EXPECT_LE(first, 6);

    // Stopped for a minute (the detail panel, a video), then restarted.
    reader->StopReadingFromCamera();
    h.Rt().SetClockMode(eClockMode::FixedStep, 1.0);
    h.Step(60);
    h.Rt().SetClockMode(eClockMode::FixedStep, 1.0 / 60.0);
    reader->StartReadingFromCamera();
    const int again = decodesIn(1.0);
    EXPECT_GE(again, 4);
    EXPECT_LE(again, 6);
}

TEST_F(HandledCodeTest, TheOpenDetailPanelKeepsReadingStopped) {
    PutVideoOnDevice("fox_forest_01.mp4");
    ASSERT_TRUE(s.Open("QRReaderScene"));
    QRReader* reader = Reader();
    auto* panel = h.Find("BookInfoPanel")->GetComponent<BookInfoPanel>();
    auto* info = h.Find("BookInfoManager")->GetComponent<BookInfoManager>();
    // Mouse drags: up over the camera picture, down over the card.
    auto swipe = [&](float dy) {
        const Vec2 from = dy > 0 ? Vec2{540, 1200} : h.CenterOf(info->book->GetNode());
        h.Drag(from, {from.x, from.y + dy}, 6);
        h.Step(30); // the panel's slide
    };

    // The invalid-code message, then the panel opened while it is up.
    ASSERT_TRUE(s.Scan(Frame("cloud_town_01.mp4")));
    ASSERT_NE(Box(), nullptr);
    swipe(300);
    ASSERT_TRUE(panel->PanelOpen());
    h.Click(Box()->buttonOne->GetNode());
    h.Step(30);
    EXPECT_FALSE(Reading()) << "dismissing the message does not read under the panel";

    // A video from a row, closed with the panel still open.
    BookVideo* row = info->BookVideos().at("fox_forest_01.mp4").Get();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->play->ActiveSelf());
    h.Click(*row->play);
    ASSERT_NE(Videos()->Player(), nullptr);
    Videos()->CloseVideo();
    h.Step(30);
    EXPECT_FALSE(Reading()) << "closing the video does not read under the panel";
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Reading stays stopped: the book detail panel is open"));
    const int decodes = reader->DecodesStarted();
    for (int i = 0; i < 30; ++i) {
        EXPECT_FALSE(s.Push(Frame("fox_forest_01.mp4")));
        h.Step();
    }
    EXPECT_EQ(reader->DecodesStarted(), decodes);

    // Closing the panel reads again.
    swipe(-300);
    ASSERT_FALSE(panel->PanelOpen());
    EXPECT_TRUE(Reading());
}
