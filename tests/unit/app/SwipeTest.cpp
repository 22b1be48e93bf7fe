/*
 * Checks when AppNavigationManager reports a left or right swipe, for mouse and for touch input.
 * Each test feeds pointer events into the harness, steps one frame so that the pointer takes them
 * in, and then asks the detector once. The detector keeps the start point and whether the press
 * has already swiped, so the order of frames matters: a press needs its own frame before the move.
 * A swipe needs more than half the screen width sideways and less than 100 pixels of vertical
 * drift.
 */
#include "support/TestScreens.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;
using eSwipe = AppNavigationManager::eSwipe;

namespace {

// The detector is driven by hand on the language screen, where the
// manager's own per-frame step does nothing.
class SwipeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AddScreens(h);
        h.Load("LanguageSelectionScreen");
        h.Step();
        nav = Nav();
        ASSERT_NE(nav, nullptr);
    }
    // One frame, then one query. A test that steps the harness directly instead hides that frame
    // from the detector.
    eSwipe Frame() {
        h.Step();
        return nav->CheckSwipe();
    }
    Harness h; // 1080 pixels wide: swipe distance 540
    AppNavigationManager* nav = nullptr;
};

// Offsets are in pixels from the press point; both limits are tried on the last value that passes
// and the first that fails.
struct DragCase {
    const char* name;
    float dx;
    float dy;
    eSwipe expected;
};

class SwipeBoundaryTest : public SwipeTest, public ::testing::WithParamInterface<DragCase> {};

} // namespace

TEST_P(SwipeBoundaryTest, MouseDragFromPressPoint) {
    const DragCase c = GetParam();
    const Vec2 start{200, 600};
    h.MouseMove(start);
    h.MouseDown(start);
    EXPECT_EQ(Frame(), eSwipe::None); // the press starts
    h.MouseMove({start.x + c.dx, start.y + c.dy});
    EXPECT_EQ(Frame(), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Thresholds, SwipeBoundaryTest,
                         ::testing::Values(DragCase{"right past half", 541, 0, eSwipe::Right},
                                           DragCase{"exactly half", 540, 0, eSwipe::None},
                                           DragCase{"left past half", -541, 0, eSwipe::Left},
                                           DragCase{"exactly half left", -540, 0, eSwipe::None},
                                           DragCase{"drift 99 up", 600, 99, eSwipe::Right},
                                           DragCase{"drift 99 down", 600, -99, eSwipe::Right},
                                           DragCase{"drift 100", 600, 100, eSwipe::None},
                                           DragCase{"drift 100 down", 600, -100, eSwipe::None}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so "right
                             // past half" becomes "right_past_half". The names must stay distinct
                             // after this.
                             std::string n = info.param.name;
                             for (auto& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST_F(SwipeTest, OneSwipePerPressMeasuredFromWhereThePressBegan) {
    h.MouseMove({100, 500});
    h.MouseDown({100, 500});
    EXPECT_EQ(Frame(), eSwipe::None);
    std::vector<eSwipe> seen;
    // A slow drag: 100 pixels a frame.
    for (int i = 1; i <= 9; ++i) {
        h.MouseMove({100.0f + 100.0f * i, 500});
        seen.push_back(Frame());
    }
    // The sixth move is the first beyond 540 pixels: five moves make 500, six make 600. The later
    // ones go further but belong to the same press, which has had its swipe.
    EXPECT_EQ(seen, (std::vector<eSwipe>{eSwipe::None, eSwipe::None, eSwipe::None, eSwipe::None, eSwipe::None,
                                         eSwipe::Right, eSwipe::None, eSwipe::None, eSwipe::None}));
    // A new press may swipe again.
    h.MouseUp({1000, 500});
    // The release needs a frame of its own, so that the next press is seen as a new one.
    Frame();
    h.MouseDown({1000, 500});
    EXPECT_EQ(Frame(), eSwipe::None);
    h.MouseMove({300, 500});
    EXPECT_EQ(Frame(), eSwipe::Left);
}

TEST_F(SwipeTest, VerticalDriftGivesNoneUntilThePointerComesBack) {
    h.MouseMove({100, 500});
    h.MouseDown({100, 500});
    Frame();
    // 600 pixels sideways would be enough, but the drift is 150. The refusal does not use up the
    // press: back at a drift of 60, the same press swipes.
    h.MouseMove({700, 650});
    EXPECT_EQ(Frame(), eSwipe::None);
    h.MouseMove({700, 560});
    EXPECT_EQ(Frame(), eSwipe::Right);
}

TEST_F(SwipeTest, MouseHeldStillCountsAsMovingButDoesNotSwipe) {
    h.MouseMove({100, 500});
    h.MouseDown({100, 500});
    Frame();
    EXPECT_TRUE(nav->Pointer()->Moving());
    EXPECT_EQ(Frame(), eSwipe::None);
}

namespace {
class TouchSwipeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AddScreens(h, {.input = eInputType::Touch});
        h.Load("LanguageSelectionScreen");
        h.Step();
        nav = Nav();
    }
    eSwipe Frame() {
        h.Step();
        return nav->CheckSwipe();
    }
    Harness h;
    AppNavigationManager* nav = nullptr;
};
} // namespace

TEST_F(TouchSwipeTest, FingerSwipeAndStationaryFrames) {
    h.Feed().FingerDown(1, {100, 400});
    EXPECT_EQ(Frame(), eSwipe::None);
    EXPECT_EQ(Frame(), eSwipe::None); // resting: stationary
    // Unlike a held mouse button, a resting finger does not count as moving.
    EXPECT_FALSE(nav->Pointer()->Moving());
    h.Feed().FingerMove(1, {700, 420});
    EXPECT_EQ(Frame(), eSwipe::Right);
    h.Feed().FingerMove(1, {800, 420});
    EXPECT_EQ(Frame(), eSwipe::None);
}

TEST_F(TouchSwipeTest, SecondFingerStartsNoPressButIndexZeroDrivesPositions) {
    h.Feed().FingerDown(1, {100, 400});
    Frame();
    h.Feed().FingerDown(2, {900, 900});
    EXPECT_EQ(Frame(), eSwipe::None);
    EXPECT_FALSE(nav->Pointer()->Start()); // two touches: no new press
    // Finger 1 (index 0) moves: still measured from its own start.
    h.Feed().FingerMove(1, {650, 410});
    // Finger 1 has gone 550 pixels from its start at 100, just over the 540 needed; the second
    // finger did not reset that start.
    EXPECT_EQ(Frame(), eSwipe::Right);
}

TEST_F(TouchSwipeTest, FingerAlreadyDownWhenTheScreenLoadedSwipesFromTheOrigin) {
    // The first frame the detector sees is a moved phase: start point (0, 0).
    // From x = 300 the move to 600 is wider than half the screen only when
    // measured from the origin, not from where the finger went down.
    h.Feed().FingerDown(5, {300, 10});
    // A plain step, not Frame(): the detector must miss the frame in which the finger goes down.
    h.Step();
    h.Feed().FingerMove(5, {600, 50});
    EXPECT_EQ(Frame(), eSwipe::Right);
}

TEST_F(TouchSwipeTest, NoTouchReadsZeroPositions) {
    h.Step();
    EXPECT_EQ(nav->Pointer()->PositionX(), 0);
    EXPECT_EQ(nav->Pointer()->PositionY(), 0);
    EXPECT_FALSE(nav->Pointer()->Moving());
}
