// What a download batch shows when it ends: its errors, gathered into one
// box that stays until the reader closes it; its own stop question closed,
// with the press aimed at it taken, so that nothing beneath reacts.

#include "DownloadFixture.h"

#include "engine/ui/UiSystem.h"
#include "screens/BookVideo.h"

using namespace engine;
using namespace downloadtest;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> Names(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}

std::string FailedCount(int failed, int attempted) {
    std::string text = T("videos_failed_count_text");
    text.replace(text.find("{0}"), 3, std::to_string(failed));
    text.replace(text.find("{1}"), 3, std::to_string(attempted));
    return text;
}

class BatchMessagesTest : public DownloadTest {
  protected:
    // Opens the detail panel with an upward mouse drag over the camera picture.
    void OpenPanel() {
        h.Drag({540, 1200}, {540, 1500}, 6);
        h.RunFor([] { return false; }, 0.6);
    }
    BookVideo& Row(const std::string& name) { return *Info().BookVideos().at(name).Get(); }
};

} // namespace

TEST_F(BatchMessagesTest, ASingleRowsNotFoundLeavesItsErrorBoxOpen) {
    Serve("a.mp4", 1000);
    content->SetFault("a.mp4", {.status = 404});
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    Downloader().DownloadVideo("a.mp4");
    ASSERT_TRUE(RunBatch());
    NoteBoxesFor(0.5);
    ASSERT_EQ(OpenBoxes().size(), 1u) << "the batch's end did not close it";
    MessageBox* box = NewestBox();
    EXPECT_EQ(box->titleText->GetText(), T("error"));
    EXPECT_EQ(box->messageText->GetText(), ErrorWhile("downloading video") + "HTTP/1.1 404 Not Found");
    EXPECT_EQ(box->buttonText->GetText(), T("ok"));
    EXPECT_FALSE(box->buttonTwoObj->ActiveSelf());
    EXPECT_EQ(boxesSeen.size(), 1u);
    EXPECT_EQ(events, Names({"a.mp4"}));
    Press(*box, 1);
    EXPECT_TRUE(OpenBoxes().empty());
}

TEST_F(BatchMessagesTest, ThreeVideosWithTwoNotFoundEndWithOneBox) {
    Serve("a.mp4", 1000);
    const std::string b = Serve("b.mp4", 200000);
    Serve("c.mp4", 1000);
    content->SetFault("a.mp4", {.status = 404});
    content->SetFault("c.mp4", {.status = 404});
    Enter(MakeBook("Book", Names({"a.mp4", "b.mp4", "c.mp4"}), false));
    Videos().DownloadAllVideos();
    bool boxDuringTheBatch = false;
    ASSERT_TRUE(h.RunFor(
        [&] {
            boxDuringTheBatch |= ProgressPanelOpen() && !OpenBoxes().empty();
            NoteBoxes();
            return events.size() == 3 && !ProgressPanelOpen();
        },
        20));
    NoteBoxesFor(0.5);
    EXPECT_FALSE(boxDuringTheBatch);
    ASSERT_EQ(boxesSeen.size(), 1u);
    EXPECT_EQ(boxesSeen[0], ErrorWhile("downloading video") + "HTTP/1.1 404 Not Found\n" + FailedCount(2, 3));
    EXPECT_EQ(OpenBoxes().size(), 1u);
    EXPECT_EQ(ReadDevice("b.mp4"), b);
}

// A book whose many names are all missing on the server: the batch goes
// through them and ends, with one box, not one per video.
TEST_F(BatchMessagesTest, ManyMissingVideosMakeOneMessageAndTheBatchEnds) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("missing_" + std::to_string(i) + ".mp4");
    Enter(MakeBook("Book", names, false));
    Videos().DownloadAllVideos();
    std::size_t mostBoxes = 0;
    ASSERT_TRUE(h.RunFor(
        [&] {
            mostBoxes = std::max(mostBoxes, OpenBoxes().size());
            return events.size() == names.size() && !ProgressPanelOpen();
        },
        60));
    h.Step(2);
    EXPECT_LE(mostBoxes, 1u);
    ASSERT_EQ(OpenBoxes().size(), 1u);
    EXPECT_EQ(NewestBox()->messageText->GetText(),
              ErrorWhile("downloading video") + "HTTP/1.1 404 Not Found\n" + FailedCount(300, 300));
    EXPECT_TRUE(DeviceFileNames().empty());
}

TEST_F(BatchMessagesTest, ABatchEndingUnderTheStopQuestionClosesItAndThePressDoesNotReachTheRow) {
    Serve("a.mp4", 300000);
    Serve("b.mp4", 300000);
    content->SetFault("a.mp4", {.stall = 700ms, .onlyFirstGets = 1});
    Enter(MakeBook("Book", Names({"a.mp4", "b.mp4"}), false));
    OpenPanel();
    ASSERT_TRUE(Row("b.mp4").download->ActiveInHierarchy());

    h.Click(*Row("a.mp4").download);
    ASSERT_TRUE(h.RunFor([&] { return ProgressPanelOpen() && AppManager::Instance()->panel; }, 10));
    h.Click(AppManager::Instance()->panel->cancelBtn->GetNode());
    MessageBox* question = NewestBox();
    ASSERT_NE(question, nullptr);
    ASSERT_EQ(question->titleText->GetText(), T("stop_download_text"));

    // The batch ends while the question is up: both go in that frame.
    ASSERT_TRUE(h.RunFor([&] { return !events.empty(); }, 20));
    h.Step();
    EXPECT_TRUE(OpenBoxes().empty()) << "no dialog is left";
    EXPECT_FALSE(ProgressPanelOpen());
    EXPECT_EQ(ReadDevice("a.mp4").has_value(), true);

    // The tap aimed at the question lands where row b's download is.
    h.Click(*Row("b.mp4").download);
    h.RunFor([] { return false; }, 0.3);
    EXPECT_EQ(content->RequestCount("b.mp4"), 0u) << "the press reached the row";
    EXPECT_FALSE(ProgressPanelOpen());
    EXPECT_TRUE(OpenBoxes().empty());

    // Once that moment has passed, the rows take presses again.
    h.RunFor([] { return false; }, 0.5);
    EXPECT_EQ(h.Find("PressCatcher"), nullptr);
    h.Click(*Row("b.mp4").download);
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(content->RequestCount("b.mp4"), 2u) << "the space check's HEAD and the GET";
}
