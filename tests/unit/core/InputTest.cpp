/*
 * Checks how queued input events become per-frame state. A test pushes events into an InputFeed
 * and then calls Snapshot, which stands for one frame and updates an InputState. The same state is
 * passed to successive snapshots, so the expectations can follow a button, key or finger from
 * frame to frame. A press and its release that arrive together are spread over two snapshots.
 */
#include "engine/core/Input.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(InputFeedTest, PressAndReleaseInOneFrameAreSplitOverTwoFrames) {
    InputFeed feed;
    InputState s;
    // Both events are queued before the first snapshot; the release is held back so that the press
    // is seen for a whole frame.
    feed.MouseButton(0, true, {10, 20});
    feed.MouseButton(0, false, {10, 20});
    feed.Snapshot(s);
    EXPECT_TRUE(s.mouseDown[0]);
    EXPECT_TRUE(s.mouseHeld[0]);
    EXPECT_FALSE(s.mouseUp[0]);
    feed.Snapshot(s);
    EXPECT_FALSE(s.mouseDown[0]);
    EXPECT_FALSE(s.mouseHeld[0]);
    EXPECT_TRUE(s.mouseUp[0]);
    feed.Snapshot(s);
    EXPECT_FALSE(s.mouseUp[0]);
    EXPECT_EQ(s.mousePosition, (Vec2{10, 20}));
}

TEST(InputFeedTest, TouchPhasesFollowTheFinger) {
    InputFeed feed;
    InputState s;
    feed.FingerDown(7, {1, 1});
    feed.Snapshot(s);
    ASSERT_EQ(s.touches.size(), 1u);
    EXPECT_EQ(s.touches[0].phase, eTouchPhase::Began);
    feed.Snapshot(s);
    EXPECT_EQ(s.touches[0].phase, eTouchPhase::Stationary);
    feed.FingerMove(7, {5, 1});
    feed.Snapshot(s);
    EXPECT_EQ(s.touches[0].phase, eTouchPhase::Moved);
    EXPECT_EQ(s.touches[0].position, (Vec2{5, 1}));
    feed.FingerMove(7, {5, 1}); // no actual movement
    feed.Snapshot(s);
    EXPECT_EQ(s.touches[0].phase, eTouchPhase::Stationary);
    // Events of different fingers share a frame: 7 ends and 8 begins in one snapshot. The ended
    // finger is still listed there and is gone from the next.
    feed.FingerDown(8, {9, 9});
    feed.FingerUp(7, {6, 1});
    feed.Snapshot(s);
    ASSERT_EQ(s.touches.size(), 2u);
    EXPECT_EQ(s.touches[0].fingerId, 7);
    EXPECT_EQ(s.touches[0].phase, eTouchPhase::Ended);
    EXPECT_EQ(s.touches[1].phase, eTouchPhase::Began);
    feed.FingerCancel(8);
    feed.Snapshot(s);
    ASSERT_EQ(s.touches.size(), 1u);
    EXPECT_EQ(s.touches[0].fingerId, 8);
    EXPECT_EQ(s.touches[0].phase, eTouchPhase::Cancelled);
    feed.Snapshot(s);
    EXPECT_TRUE(s.touches.empty());
}

TEST(InputFeedTest, TapWithinOneFrameStillReportsBeganThenEnded) {
    InputFeed feed;
    InputState s;
    feed.FingerDown(1, {3, 3});
    feed.FingerUp(1, {3, 3});
    feed.Snapshot(s);
    ASSERT_EQ(s.touches.size(), 1u);
    EXPECT_EQ(s.touches[0].phase, eTouchPhase::Began);
    feed.Snapshot(s);
    ASSERT_EQ(s.touches.size(), 1u);
    EXPECT_EQ(s.touches[0].phase, eTouchPhase::Ended);
}

TEST(InputFeedTest, EscapeKeyDownIsReportedForOneFrame) {
    InputFeed feed;
    InputState s;
    feed.Key(eKey::Escape, true);
    feed.Snapshot(s);
    EXPECT_TRUE(s.keyDown[static_cast<int>(eKey::Escape)]);
    feed.Snapshot(s);
    EXPECT_FALSE(s.keyDown[static_cast<int>(eKey::Escape)]);
    // Held outlasts down: it stays set without new events until the release is taken in.
    EXPECT_TRUE(s.keyHeld[static_cast<int>(eKey::Escape)]);
    feed.Key(eKey::Escape, false);
    feed.Snapshot(s);
    EXPECT_FALSE(s.keyHeld[static_cast<int>(eKey::Escape)]);
}
