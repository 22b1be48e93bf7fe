// The book detail panel of the app's QR reader screen: its card and
// numbered video rows (play or download each), the download-all control,
// rows kept up to date by downloads from the loopback server, and the
// swipes that open and close the panel and pause camera reading.

#include "support/VideoScreens.h"

#include "engine/media/CameraFeed.h"
#include "engine/media/VideoPlayer.h"
#include "engine/sys/Permissions.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"
#include "player/QRVideoManager.h"
#include "qr/QRReader.h"
#include "screens/Book.h"
#include "screens/BookInfoManager.h"
#include "screens/BookInfoPanel.h"
#include "screens/BookVideo.h"
#include "screens/MyScrollView.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace videoscreens;

namespace {

// The braces pick the iterator-range constructor, since a pointer to const char* does not convert
// to std::string. An empty list gives an empty vector.
std::vector<std::string> Names(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}

// A screen point (origin bottom left) over the camera picture, away from
// every control while the detail panel is closed.
constexpr Vec2 kOverCamera{540, 1200};

// Runs the real screens against a loopback content server and files put on the device. A test
// fills `onDevice`, calls Enter, then drives the screen with Swipe, clicks or download events and
// reads the outcome from the nodes themselves. SettlePanel belongs between a swipe and a check or
// click that needs the panel at rest.
class BookDetailTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // server.
        ASSERT_TRUE(content.Started());
        ServeAppFiles(content);
    }

    // Can be called more than once in a test: the screens are added and loaded afresh, so node and
    // component pointers taken before the call must be looked up again.
    void Enter(const BookItemPtr& book, eInputType input = eInputType::Touch) {
        ScreenOptions s = VideoScreenOptions(content, input);
        s.cameraSource = WriteCameraPicture(temp.Path());
        AddScreens(h, s);
        h.Load("LanguageSelectionScreen");
        h.Step();
        LocalizationManager::Instance()->SelectLanguage(3);
        // The files have to be there before the QR screen loads: a row settles on play or download
        // then, and a file that turns up later changes nothing until its finished event arrives.
        for (const auto& [name, bytes] : onDevice)
            PutOnDevice(name, bytes);
        AppManager::Instance()->CurrentBook = book;
        h.Load("QRReaderScene");
        // The load takes effect at the end of the first frame, so the second is the first one the
        // new screen runs.
        h.Step(2);
        ASSERT_TRUE(CameraReading());
    }

    // These accessors search by name on each call because a screen load replaces the nodes. They
    // dereference the result unchecked, so the QR screen must be loaded. Panel and PanelAnimator
    // also need no video to be open, as the panel cannot be found then.
    BookInfoManager& Info() const { return *h.Find("BookInfoManager")->GetComponent<BookInfoManager>(); }
    BookInfoPanel& Panel() const { return *h.Find("BookInfoPanel")->GetComponent<BookInfoPanel>(); }
    Animator& PanelAnimator() const { return *h.Find("BookInfoPanel")->GetComponent<Animator>(); }
    MyScrollView& List() const { return *h.Find("VideoList")->GetComponent<MyScrollView>(); }
    QRVideoManager& Videos() const { return *h.Find("QRVideoManager")->GetComponent<QRVideoManager>(); }
    bool CameraReading() const {
        auto* r = h.Find("QRReader")->GetComponent<QRReader>();
        return r->Feed() && r->Feed()->IsPlaying();
    }
    // Both parts must be active, so a false result means that at least one of them is hidden, not
    // necessarily both.
    bool DownloadAllShown() const { return Info().btnShadow->ActiveSelf() && Info().btnImage->ActiveSelf(); }

    // The rows, in the order of the list's content.
    std::vector<BookVideo*> Rows() const {
        // A row marked for destruction can still be among the children until the frame ends, so it
        // is left out. The pointers are good only until the row is destroyed or a screen is
        // loaded, which is why the tests call this again rather than keep the result.
        std::vector<BookVideo*> rows;
        for (auto& ch : Info().bookVideoListContent->Children())
            if (!ch->IsDestroyPending())
                if (auto* v = ch->GetComponent<BookVideo>())
                    rows.push_back(v);
        return rows;
    }
    // Both controls are checked, so a row showing both or neither satisfies neither this nor
    // ShowsDownload. That is why some tests assert the two separately.
    static bool ShowsPlay(const BookVideo& row) {
        return row.play->ActiveSelf() && !row.download->ActiveSelf();
    }
    static bool ShowsDownload(const BookVideo& row) {
        return !row.play->ActiveSelf() && row.download->ActiveSelf();
    }

    // One finger: down at `from`, then moved by `dy` screen pixels (upward
    // positive) in `steps` equal steps, a frame each; released when asked.
    void Swipe(Vec2 from, float dy, int steps = 1, bool release = true) {
        // Press, moves and release each get a frame of their own, so the screen sees them as
        // separate events. With dy = -180 and 6 steps the finger goes down 30 pixels a frame; with
        // the default single step it covers the whole way in one frame. The release is at the last
        // move's point and adds no distance.
        h.Feed().FingerDown(0, from);
        h.Step();
        for (int i = 1; i <= steps; ++i) {
            h.Feed().FingerMove(0, {from.x, from.y + dy * static_cast<float>(i) / static_cast<float>(steps)});
            h.Step();
        }
        if (release) {
            h.Feed().FingerUp(0, {from.x, from.y + dy});
            h.Step();
        }
    }
    void SettlePanel() {
        // The result of the wait is dropped: if the animation is still running after 3 seconds, it
        // is the caller's next expectation that fails, not this helper.
        h.RunFor([&] { return !PanelAnimator().IsInTransition(); }, 3);
        h.Step();
    }

    // Members are destroyed in reverse order, so the server declared here outlives the harness and
    // its screens. Keep it ahead of `h`.
    LoopbackContent content;
    // File name and content pairs that Enter writes to the device. Changes made after Enter have
    // no effect until it is called again.
    std::vector<std::pair<std::string, std::string>> onDevice;
    Harness h{HarnessOptions{.clock = eClockMode::WallClock}};
    ReachabilityOverride network{eNetworkReachability::ReachableViaLocalAreaNetwork};
    engine::TempFolder temp{"bc-camera"};
};

} // namespace

// Only y.mp4 is on the device, so the middle row must differ from both neighbours; a state applied
// to the whole list would show up at once.
TEST_F(BookDetailTest, RowsAreNumberedInListOrderAndShowPlayOrDownload) {
    onDevice = {{"y.mp4", "y"}};
    auto book = MakeBook("Ferris", Names({"x.mp4", "y.mp4", "z.mp4"}), false);
    Enter(book);

    auto* card = Info().book.Get();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->BookInfo(), book);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    const auto names = Names({"x.mp4", "y.mp4", "z.mp4"});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(rows[i]->url, names[i]);
        EXPECT_EQ(rows[i]->nameText->GetText(), T("video_text") + " " + std::to_string(i + 1));
        // The label is the download text in all three rows, including that of y.mp4, which shows
        // its play control.
        EXPECT_EQ(rows[i]->btnText->GetText(), T("download_text"));
        // The lookup by name must lead to the very row in the list, since a finished download is
        // matched to its row by name. A missing name makes at() throw, which fails the test.
        EXPECT_EQ(Info().BookVideos().at(names[i]).Get(), rows[i]);
    }
    // Without this the numbering check could pass on a missing translation, as both sides would
    // then carry the same fallback text.
    EXPECT_NE(T("video_text"), "Localized Text Not Found!");
    EXPECT_TRUE(ShowsDownload(*rows[0]));
    EXPECT_TRUE(ShowsPlay(*rows[1]));
    EXPECT_TRUE(ShowsDownload(*rows[2]));
    EXPECT_TRUE(DownloadAllShown());
}

TEST_F(BookDetailTest, ControlIsHiddenWhenEveryVideoIsPresentOrThereAreNone) {
    struct Case {
        const char* name;
        std::vector<std::string> videos;
        std::vector<std::string> present;
        bool controlShown;
    };
    // The control depends on whether something is left to fetch: with b.mp4 present and a.mp4
    // absent it shows, while an empty list leaves nothing to fetch and hides it just as a complete
    // one does.
    const Case cases[] = {
        {"all present", Names({"a.mp4", "b.mp4"}), Names({"a.mp4", "b.mp4"}), false},
        {"empty list", {}, {}, false},
        {"one missing", Names({"a.mp4", "b.mp4"}), Names({"b.mp4"}), true},
    };
    // This first book only gets the screens registered and the app started; the cases below
    // replace it before loading the screen again.
    Enter(MakeBook("Start", {}, false));
    // The screen is loaded afresh for each case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of an earlier case must not count in the next. The a.mp4 of the first case would
        // otherwise make "one missing" look complete and hide the control.
        for (const auto& name : DeviceFileNames())
            Files::Remove(DevicePath(name));
        for (const auto& name : c.present)
            PutOnDevice(name, "on device");
        AppManager::Instance()->CurrentBook = MakeBook("Book", c.videos, false);
        h.Load("QRReaderScene");
        h.Step(2);
        EXPECT_EQ(DownloadAllShown(), c.controlShown);
        const auto rows = Rows();
        // The row count is asserted first because the loop below would pass without checking
        // anything if the rows were missing.
        ASSERT_EQ(rows.size(), c.videos.size());
        for (auto* row : rows) {
            const bool present = std::find(c.present.begin(), c.present.end(), row->url) != c.present.end();
            EXPECT_EQ(ShowsPlay(*row), present) << row->url;
            EXPECT_EQ(ShowsDownload(*row), !present) << row->url;
        }
    }
}

TEST_F(BookDetailTest, RowPlayControlPlaysTheDeviceCopyWithoutProbe) {
    onDevice = {{"y.mp4", "not really a video"}};
    Enter(MakeBook("Ferris", Names({"x.mp4", "y.mp4"}), false));
    // The panel has to be open and at rest before a row is clicked, as its rows move with it.
    Swipe(kOverCamera, 300);
    SettlePanel();
    ASSERT_TRUE(Panel().PanelOpen());
    EXPECT_FALSE(CameraReading());

    h.Click(*Rows()[1]->play);
    ASSERT_NE(Videos().Player(), nullptr);
    EXPECT_EQ(Videos().Player()->Url(), DevicePath("y.mp4"));
    EXPECT_EQ(Videos().VideoURL(), DevicePath("y.mp4"));
    EXPECT_TRUE(h.Find("VideoPanel"));
    // Not even a HEAD went out: the device copy is opened without asking the server, and loading
    // the screen made no request either.
    EXPECT_EQ(content->TotalRequestCount(), 0u);
    EXPECT_FALSE(LoadingPanelOpen());
    // While a video is open the detail panel is out of the way.
    h.Step();
    EXPECT_FALSE(h.Find("BookInfoPanel"));
}

TEST_F(BookDetailTest, DownloadingOneRowUpdatesThatRowAndTheLastOneHidesTheControl) {
    const auto names = Names({"a.mp4", "b.mp4", "c.mp4"});
    // The first letter of each name seeds its bytes, so the three files differ in content.
    for (const auto& n : names)
        content.Write(n, RandomBytes(150000, static_cast<unsigned>(n[0])));
    Enter(MakeBook("Book", names, false));
    Swipe(kOverCamera, 300);
    SettlePanel();

    // Waits for the row's play control and for the loading panel to close, so the next click does
    // not meet an open panel. Rows are looked up again on each poll.
    auto downloadRow = [&](std::size_t i) {
        h.Click(*Rows()[i]->download);
        ASSERT_TRUE(h.RunFor([&] { return ShowsPlay(*Rows()[i]) && !LoadingPanelOpen(); }, 20)) << names[i];
    };
    // The middle row goes first to show that neither neighbour changes with it. Rows 0 and 2
    // follow, and the control must stay until the last of the three is there.
    downloadRow(1);
    EXPECT_TRUE(ShowsDownload(*Rows()[0]));
    EXPECT_TRUE(ShowsPlay(*Rows()[1]));
    EXPECT_TRUE(ShowsDownload(*Rows()[2]));
    EXPECT_TRUE(DownloadAllShown());
    EXPECT_EQ(content->RequestCount("b.mp4"), 2u) << "the space check's HEAD and the GET";
    EXPECT_EQ(content->RequestCount("a.mp4"), 0u);
    downloadRow(0);
    EXPECT_TRUE(DownloadAllShown());
    downloadRow(2);
    EXPECT_FALSE(DownloadAllShown());
    for (auto* row : Rows())
        EXPECT_TRUE(ShowsPlay(*row));
}

TEST_F(BookDetailTest, FailedDownloadKeepsTheRowsDownloadControl) {
    content.Write("a.mp4", RandomBytes(150000, 1));
    // The server knows the file but answers with status 500, so the download is attempted and
    // fails rather than being refused beforehand.
    content->SetFault("a.mp4", {.status = 500});
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    Swipe(kOverCamera, 300);
    SettlePanel();
    h.Click(*Rows()[0]->download);
    // The log line appears after a failed download too, so here it marks the end of the attempt,
    // not success. Success is judged below by the device file and the row's controls.
    ASSERT_TRUE(h.RunFor(
        [&] { return h.Log().Has(eLogLevel::Info, "Video Downloaded") && !LoadingPanelOpen(); }, 20));
    EXPECT_EQ(content->RequestCount("a.mp4"), 2u) << "the space check's HEAD and the GET";
    EXPECT_FALSE(ReadDevice("a.mp4"));
    EXPECT_TRUE(ShowsDownload(*Rows()[0]));
    EXPECT_TRUE(DownloadAllShown());
}

TEST_F(BookDetailTest, FinishedEventsForOtherVideosOrGoneRowsAreIgnored) {
    Enter(MakeBook("Book", Names({"a.mp4", "b.mp4"}), false));
    // Both files are put on the device after the rows were built. The row for a.mp4 keeps its
    // download control until the event with its own name arrives, although its file is already
    // there.
    PutOnDevice("a.mp4", "a");
    PutOnDevice("other.mp4", "o");
    DataDownloader::VideoFinishedDownloading.Invoke("other.mp4");
    EXPECT_TRUE(ShowsDownload(*Rows()[0])) << "only its own name updates a row";
    DataDownloader::VideoFinishedDownloading.Invoke("a.mp4");
    EXPECT_TRUE(ShowsPlay(*Rows()[0]));

    PutOnDevice("b.mp4", "b");
    // The row is destroyed, and the step lets that finish, before its event is sent. The handler
    // must cope with a name whose row no longer exists and must not build a new one.
    Rows()[1]->GetNode().Destroy();
    h.Step();
    DataDownloader::VideoFinishedDownloading.Invoke("b.mp4");
    EXPECT_EQ(Rows().size(), 1u);

    // Gone with its screen, the manager no longer listens.
    h.Load("BookSelectionScene");
    h.Step();
    // The event is static and outlives the screen, so a listener left behind by the destroyed
    // manager would be called here.
    DataDownloader::VideoFinishedDownloading.Invoke("a.mp4");
    EXPECT_EQ(Screens::ActiveName(), "BookSelectionScene");
}

// The second a.mp4 adds no row, but it still takes up a number: c.mp4 is third in the book's list
// and is labelled 3, though it is the second row shown. Labels therefore cannot be worked out from
// row positions.
TEST_F(BookDetailTest, RepeatedNameKeepsOneRowAndTheRowsAroundIt) {
    onDevice = {{"c.mp4", "c"}};
    Enter(MakeBook("Book", Names({"a.mp4", "a.mp4", "c.mp4"}), false));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->url, "a.mp4");
    EXPECT_EQ(rows[1]->url, "c.mp4");
    EXPECT_EQ(rows[1]->nameText->GetText(), T("video_text") + " 3");
    EXPECT_TRUE(ShowsPlay(*rows[1]));
    EXPECT_TRUE(DownloadAllShown());
}

namespace {

// One finger movement and its expected outcome. `up` is in screen pixels from where the touch
// began, negative for downward; `name` becomes part of the test's name.
struct SwipeCase {
    const char* name;
    float up;
    bool opens;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter, which it
// would otherwise show as raw bytes.
void PrintTo(const SwipeCase& c, std::ostream* os) {
    *os << c.name;
}

class SwipeDistanceTest : public BookDetailTest, public ::testing::WithParamInterface<SwipeCase> {};

} // namespace

TEST_P(SwipeDistanceTest, UpwardFingerMovementOpensOnlyPastTheDistance) {
    const SwipeCase& c = GetParam();
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    Swipe(kOverCamera, c.up);
    SettlePanel();
    EXPECT_EQ(Panel().PanelOpen(), c.opens);
    // Camera reading follows the panel: it stops when the panel opens and goes on when the swipe
    // falls short.
    EXPECT_EQ(CameraReading(), !c.opens);
    // The same in several smaller moves: measured from where the touch began.
    if (!c.opens) {
        Swipe(kOverCamera, c.up, 4);
        SettlePanel();
        EXPECT_FALSE(Panel().PanelOpen());
    }
}

// The panel opens at 101 pixels but not at 100.9, so a plain "more than 100" comparison on
// fractions would fail the third case. The downward case shows that direction counts, not just
// length. Names may hold only letters, digits and underscores, hence "point" in place of a dot.
INSTANTIATE_TEST_SUITE_P(Distances, SwipeDistanceTest,
                         ::testing::Values(SwipeCase{"Up101", 101.0f, true},
                                           SwipeCase{"Up100", 100.0f, false},
                                           SwipeCase{"Up100point9", 100.9f, false},
                                           SwipeCase{"Down101", -101.0f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BookDetailTest, DraggingTheListDoesNotCloseThePanelButASwipeOverTheCardDoes) {
    Enter(MakeBook("Book", Names({"a.mp4", "b.mp4", "c.mp4"}), false));
    Swipe(kOverCamera, 300);
    SettlePanel();
    ASSERT_TRUE(Panel().PanelOpen());

    // Down over a row: the list takes the drag.
    const Vec2 onRow = h.CenterOf(*Rows()[0]->nameText->GetNode().Parent());
    // Collected over all the moves, because the list has to report a drag in some frame, not in
    // each one.
    bool dragged = false;
    h.Feed().FingerDown(0, onRow);
    h.Step();
    for (int i = 1; i <= 6; ++i) {
        // Six moves of 30 pixels make 180 downward, well past the swipe distance. Only the list
        // taking the drag keeps the panel open.
        h.Feed().FingerMove(0, {onRow.x, onRow.y - 30.0f * static_cast<float>(i)});
        h.Step();
        dragged |= List().Dragging();
    }
    EXPECT_TRUE(dragged);
    h.Feed().FingerUp(0, {onRow.x, onRow.y - 180.0f});
    h.Step();
    SettlePanel();
    EXPECT_TRUE(Panel().PanelOpen());
    EXPECT_FALSE(CameraReading());

    // Down over the card: closes, and reading starts again.
    const Vec2 onCard = h.CenterOf(Info().book->GetNode());
    // The same 180 pixels in the same six steps as over the row, so the starting point alone
    // decides whether the panel closes.
    Swipe(onCard, -180, 6);
    SettlePanel();
    EXPECT_FALSE(Panel().PanelOpen());
    EXPECT_TRUE(CameraReading());
}

TEST_F(BookDetailTest, OneSwipePerTouch) {
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    // Up past the distance, then on down far below the start, one touch.
    h.Feed().FingerDown(0, kOverCamera);
    h.Step();
    // The panel opens on the move itself, while the finger is still down; it does not wait for the
    // release.
    h.Feed().FingerMove(0, {kOverCamera.x, kOverCamera.y + 150});
    h.Step();
    EXPECT_TRUE(Panel().PanelOpen());
    // Thirteen moves take the finger from 100 pixels above its start to 500 below. That would
    // close the panel if the touch had not already been used up by opening it.
    for (float dy = 100; dy >= -500; dy -= 50) {
        h.Feed().FingerMove(0, {kOverCamera.x, kOverCamera.y + dy});
        h.Step();
    }
    h.Feed().FingerUp(0, {kOverCamera.x, kOverCamera.y - 500});
    h.Step();
    SettlePanel();
    EXPECT_TRUE(Panel().PanelOpen());
    EXPECT_FALSE(CameraReading());

    // An ignored swipe (up while open) uses up its touch too; a new touch
    // swipes again.
    const Vec2 onCard = h.CenterOf(Info().book->GetNode());
    h.Feed().FingerDown(0, onCard);
    h.Step();
    // Upward while open has nothing to do, yet it spends the touch, so the move to 300 pixels
    // below the start is ignored as well. The Swipe afterwards is a new touch and does close the
    // panel.
    h.Feed().FingerMove(0, {onCard.x, onCard.y + 150});
    h.Step();
    h.Feed().FingerMove(0, {onCard.x, onCard.y - 300});
    h.Step();
    h.Feed().FingerUp(0, {onCard.x, onCard.y - 300});
    h.Step();
    EXPECT_TRUE(Panel().PanelOpen());
    Swipe(onCard, -200);
    SettlePanel();
    EXPECT_FALSE(Panel().PanelOpen());
    EXPECT_TRUE(CameraReading());
}

TEST_F(BookDetailTest, MouseSwipesWorkTheSameWithTheMouseInput) {
    Enter(MakeBook("Book", Names({"a.mp4"}), false), eInputType::Mouse);
    h.MouseDown(kOverCamera);
    h.Step();
    h.MouseMove({kOverCamera.x, kOverCamera.y + 100});
    h.Step();
    EXPECT_FALSE(Panel().PanelOpen()) << "100 pixels";
    // The last move is a single pixel, yet it opens the panel: the distance counts from where the
    // button went down, not from the previous move.
    h.MouseMove({kOverCamera.x, kOverCamera.y + 101});
    h.Step();
    EXPECT_TRUE(Panel().PanelOpen());
    h.MouseUp({kOverCamera.x, kOverCamera.y + 101});
    h.Step();
    EXPECT_FALSE(CameraReading());
}

// A tap (touch) or a click (mouse) on the handle opens the panel and another
// closes it, with camera reading following; the hint says how to close it
// while it is open.
TEST_F(BookDetailTest, ATapOrClickOnTheHandleOpensAndClosesThePanel) {
    // Each turn enters the screen again with the other input type, so the handle and the hint are
    // looked up inside the loop.
    for (eInputType input : {eInputType::Touch, eInputType::Mouse}) {
        SCOPED_TRACE(input == eInputType::Touch ? "touch" : "mouse");
        Enter(MakeBook("Book", Names({"a.mp4"}), false), input);
        Node& grip = *h.Find("Grip");
        auto* hint = h.Find("SwipeHint")->GetComponent<Text>();
        auto* loc = LocalizationManager::Instance();
        EXPECT_EQ(hint->GetText(), loc->GetLocalizedUIText("swipe_up_hint_text"));
        // The handle travels with the panel, so its centre is taken anew for each tap. Press and
        // release share one point, which keeps the movement at zero and the gesture a tap.
        const auto tap = [&] {
            const Vec2 at = h.CenterOf(grip); // where the handle is now
            if (input == eInputType::Touch) {
                h.Feed().FingerDown(0, at);
                h.Step();
                h.Feed().FingerUp(0, at);
                h.Step();
            } else {
                h.ClickAt(at);
            }
        };
        tap();
        // The open state and the camera change at once, while the panel is still moving; the hint
        // is read only after it has settled.
        EXPECT_TRUE(Panel().PanelOpen());
        EXPECT_FALSE(CameraReading());
        SettlePanel();
        EXPECT_EQ(hint->GetText(), loc->GetLocalizedUIText("swipe_down_hint_text"));
        tap();
        EXPECT_FALSE(Panel().PanelOpen());
        EXPECT_TRUE(CameraReading());
        SettlePanel();
        EXPECT_EQ(hint->GetText(), loc->GetLocalizedUIText("swipe_up_hint_text"));
    }
}

// A swipe that begins on the handle opens the panel once: its release is no tap.
TEST_F(BookDetailTest, ASwipeFromTheHandleIsNoTap) {
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    // At 50 pixels a frame the third move, 150 from the start, is past the distance and opens the
    // panel. If the release also counted as a tap on the handle, it would close it again.
    Swipe(h.CenterOf(*h.Find("Grip")), 300, 6);
    SettlePanel();
    EXPECT_TRUE(Panel().PanelOpen());
}

TEST_F(BookDetailTest, TheListMovesIntoThePlaceOfAHiddenDownloadAllControl) {
    for (bool allPresent : {false, true}) {
        SCOPED_TRACE(allPresent ? "all on the device" : "one missing");
        onDevice = {{"a.mp4", "a"}};
        if (allPresent)
            onDevice.push_back({"b.mp4", "b"});
        Enter(MakeBook("Book", Names({"a.mp4", "b.mp4"}), false));
        h.Step();
        // Layout rectangles have y growing downward, unlike the screen points used for touches.
        // The hidden control's rectangle still tells where it stood, so the list can be compared
        // with it.
        const Node& list = *h.Find("VideoList");
        const Node& control = *Info().btnImage;
        if (allPresent)
            EXPECT_NEAR(list.layoutRect.y, control.layoutRect.y, 1.0f) << "no gap above the list";
        else
            EXPECT_GE(list.layoutRect.y, control.layoutRect.y + control.layoutRect.h) << "below the control";
    }
}

// When the download-all control goes, the list moves up only once no press
// has begun for half a second and none is held: a tap aimed at a row a
// moment after lands on that row, not on the one that moved under it.
TEST_F(BookDetailTest, TheListDoesNotMoveUnderAFinger) {
    onDevice = {{"a.mp4", "a"}};
    Enter(MakeBook("Book", Names({"a.mp4", "b.mp4"}), false));
    h.Step();
    Node& list = *h.Find("VideoList");
    Node& control = *Info().btnImage;
    const float below = list.layoutRect.y;
    ASSERT_GE(below, control.layoutRect.y + control.layoutRect.h);

    const Vec2 finger{540.0f, 300.0f};
    h.Feed().FingerDown(1, finger);
    h.Step();
    // Hidden directly instead of through a download, so that the moment is known exactly and falls
    // while the finger is held.
    control.SetActive(false); // the batch finished while the finger is down
    // The condition never holds, so this simply runs frames for 0.7 seconds. That is longer than
    // the half second, which leaves the held finger as the only reason for the list to stay put.
    h.RunFor([] { return false; }, 0.7);
    EXPECT_EQ(list.layoutRect.y, below) << "moved while the finger was down";
    h.Feed().FingerUp(1, finger);
    h.Step();
    h.Feed().FingerDown(1, finger); // a new tap
    h.Step();
    h.Feed().FingerUp(1, finger);
    h.Step();
    // 0.3 seconds after the tap is still inside the half second, although no finger is down any
    // more. The wait that follows has ample time for the move to happen.
    h.RunFor([] { return false; }, 0.3);
    EXPECT_EQ(list.layoutRect.y, below) << "moved within half a second of a tap";
    ASSERT_TRUE(h.RunFor([&] { return list.layoutRect.y < below; }, 2.0)) << "never moved up";
    EXPECT_NEAR(list.layoutRect.y, control.layoutRect.y, 1.0f) << "into the control's place";
}

// The round mark of a row plays the device copy when there is one and
// streams the video from the content server otherwise.
TEST_F(BookDetailTest, TheRoundPlayMarkStreamsAVideoThatIsNotOnTheDevice) {
    // The content need not be playable: the test only looks at which address the player was given.
    content.Write("x.mp4", "not really a video");
    onDevice = {{"y.mp4", "not really a video"}};
    Enter(MakeBook("Ferris", Names({"x.mp4", "y.mp4"}), false));
    Swipe(kOverCamera, 300);
    SettlePanel();
    ASSERT_TRUE(ShowsDownload(*Rows()[0]));
    h.Click(Rows()[0]->streamBtn->GetNode());
    ASSERT_TRUE(h.RunFor([&] { return Videos().Player() != nullptr; }, 10));
    EXPECT_EQ(Videos().Player()->Url(), content.Url("x.mp4"));
    // The detail panel cannot be found while a video is open, so the video is closed and a frame
    // run before the next swipe and SettlePanel use it.
    Videos().CloseVideo();
    h.Step();

    Swipe(kOverCamera, 300);
    SettlePanel();
    h.Click(Rows()[1]->streamBtn->GetNode());
    ASSERT_TRUE(h.RunFor([&] { return Videos().Player() != nullptr; }, 10));
    EXPECT_EQ(Videos().Player()->Url(), DevicePath("y.mp4"));
}

// No camera, or the camera not allowed: the QR panel says so in the reader's
// language in place of the aiming marks, and the detail panel still opens.
TEST_F(BookDetailTest, WithoutACameraTheScreenSaysWhyAndTheListStillWorks) {
    struct Case {
        const char* name;
        bool denied;
        const char* key;
    };
    // Both cases run without a camera source, so the second also shows that a denied permission
    // takes precedence over the missing camera in the choice of text.
    for (const Case& c :
         {Case{"no camera", false, "no_camera_text"}, Case{"denied", true, "camera_denied_text"}}) {
        SCOPED_TRACE(c.name);
        Permissions::Reset();
        Permissions::SetDenied(kCameraPermission, c.denied);
        // The setup is written out because Enter supplies a camera picture and asserts that
        // reading has begun, which cannot hold here.
        ScreenOptions s = VideoScreenOptions(content, eInputType::Touch);
        s.cameraSource = "none";
        AddScreens(h, s);
        h.Load("LanguageSelectionScreen");
        h.Step();
        LocalizationManager::Instance()->SelectLanguage(2);
        AppManager::Instance()->CurrentBook = MakeBook("Book", Names({"a.mp4"}), false);
        h.Load("QRReaderScene");
        h.Step(3);
        Node* notice = h.Find("CameraNotice");
        ASSERT_NE(notice, nullptr) << "the notice shows";
        EXPECT_EQ(notice->FindChild("Message")->GetComponent<Text>()->GetText(),
                  LocalizationManager::Instance()->GetLocalizedUIText(c.key));
        EXPECT_FALSE(h.Find("Viewfinder"));
        Swipe(kOverCamera, 300);
        SettlePanel();
        EXPECT_TRUE(Panel().PanelOpen());
    }
    // Permissions are kept outside the harness and would carry over into later tests in the same
    // process.
    Permissions::Reset();
}

// The counterpart of the test above: the notice and the aiming marks exclude each other, so each
// test checks both.
TEST_F(BookDetailTest, WithACameraThereIsNoNotice) {
    Enter(MakeBook("Book", Names({"a.mp4"}), false));
    h.Step();
    EXPECT_FALSE(h.Find("CameraNotice"));
    EXPECT_TRUE(h.Find("Viewfinder"));
}
