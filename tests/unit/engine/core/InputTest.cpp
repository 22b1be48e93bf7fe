/*
 * Checks how InputFeed turns a queue of mouse, finger and key events into the state of single
 * frames. Tests push events, call Snapshot once per frame and read the InputState it updates,
 * passing the same one again for the next frame. An event that would hide an earlier one of the
 * same button, key or finger stays queued for the following snapshot, and HasEvents tells whether
 * such a rest remains. The last test combines that hold-over with a finger whose moves cancel out.
 */
#include "engine/core/Input.h"

#include <gtest/gtest.h>

#include <functional>

using namespace engine;

TEST(InputFeedTest, PressAndReleaseInOneFrameAreSplitOverTwoFrames) {
    InputFeed feed;
    InputState s;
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
    // With no event left, the third snapshot clears the one-frame release flag but keeps the last
    // pointer position.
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
    // No event came in, so the finger passes from Began to Stationary by the snapshot alone.
    feed.Snapshot(s);
    EXPECT_EQ(s.touches[0].phase, eTouchPhase::Stationary);
    feed.FingerMove(7, {5, 1});
    feed.Snapshot(s);
    EXPECT_EQ(s.touches[0].phase, eTouchPhase::Moved);
    EXPECT_EQ(s.touches[0].position, (Vec2{5, 1}));
    feed.FingerMove(7, {5, 1}); // no actual movement
    feed.Snapshot(s);
    EXPECT_EQ(s.touches[0].phase, eTouchPhase::Stationary);
    feed.FingerDown(8, {9, 9});
    // The release carries a new position, yet the phase is Ended and not Moved. Finger 7 keeps its
    // place before 8 in the list while it is reported for this last time.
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
    // The finger is already up when the first snapshot is taken, but it is still listed as Began
    // there and as Ended in the next; dropping it at once would lose the tap.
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
    EXPECT_TRUE(s.keyHeld[static_cast<int>(eKey::Escape)]);
    feed.Key(eKey::Escape, false);
    feed.Snapshot(s);
    EXPECT_FALSE(s.keyHeld[static_cast<int>(eKey::Escape)]);
}

// An event held over for the next frame (a release that came in the frame
// of its press) ends the snapshot early; a finger that was moved back to
// where it stood must still count as stationary in that frame.
TEST(InputFeedTest, AMoveToTheSameSpotIsStationaryWhenAnEventWaitsForTheNextFrame) {
    struct Case {
        const char* heldOver;
        // Queues a pair of events that cannot both be reported in one frame, so the second waits.
        // The pairs cover a button, a new finger, a finger already down and a key.
        std::function<void(InputFeed&)> events;
    };
    const Case cases[] = {
        {"a click",
         [](InputFeed& f) {
             f.MouseButton(0, true, {1, 1});
             f.MouseButton(0, false, {1, 1});
         }},
        {"another finger's tap",
         [](InputFeed& f) {
             f.FingerDown(9, {4, 4});
             f.FingerUp(9, {4, 4});
         }},
        {"another finger lifted and put down again",
         [](InputFeed& f) {
             // Finger 8 is already down, so here the release is reported first and the new touch
             // is what waits.
             f.FingerUp(8, {2, 2});
             f.FingerDown(8, {3, 3});
         }},
        {"a key press",
         [](InputFeed& f) {
             f.Key(eKey::Space, true);
             f.Key(eKey::Space, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heldOver);
        InputFeed feed;
        InputState s;
        feed.FingerDown(7, {5, 5});
        feed.FingerDown(8, {2, 2});
        feed.Snapshot(s);
        // The second snapshot takes both fingers past Began, so the phase checked below can come
        // only from the moves.
        feed.Snapshot(s);
        // Finger 7 goes from 5 to 6 and back to 5 within one frame. The phase has to follow from
        // where it ends up compared with the last frame, not from a move event having come in.
        feed.FingerMove(7, {6, 5});
        feed.FingerMove(7, {5, 5});
        c.events(feed);
        feed.Snapshot(s);
        EXPECT_TRUE(feed.HasEvents()) << "part of it waits for the next frame";
        // At least two, because the tap adds finger 9 to the two that are already down.
        ASSERT_GE(s.touches.size(), 2u);
        EXPECT_EQ(s.touches[0].fingerId, 7);
        EXPECT_EQ(s.touches[0].phase, eTouchPhase::Stationary);
        // The held-over event is taken in now, and finger 7, which had no part in it, must not
        // change its phase.
        feed.Snapshot(s);
        EXPECT_FALSE(feed.HasEvents());
        EXPECT_EQ(s.touches[0].phase, eTouchPhase::Stationary);
    }
}
