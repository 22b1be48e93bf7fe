/*
 * Checks how raw SDL events turn into the input state that the app reads. Helpers push made-up
 * mouse, finger and key events onto SDL's queue; Frame polls them through the backend into the
 * feed and takes a snapshot, which the tests compare with what they pushed. Feed and state live
 * for a whole test, so held keys, finger ids and the pointer position carry over between frames.
 * SDL counts y down from the top and the state counts it up from the bottom, so expected heights
 * are flipped.
 */
#include "support/SdlTestWindow.h"

#include <SDL.h>

#include <cstring>

using namespace engine;
using namespace engine::test;

namespace {

// The which argument names the mouse behind the event: 0 stands for an ordinary one, while
// SDL_TOUCH_MOUSEID marks an event that SDL made from a touch.
void PushMouseButton(bool down, Uint8 button, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.which = which;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    // SDL_PushEvent returns 1 when the event is queued and 0 when a filter drops it, so a dropped
    // event fails here and not later as a puzzling state.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void PushMouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// x and y are fractions of the window from its top left, 0 to 1, as SDL reports fingers, not
// pixels.
void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 3;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void PushKey(bool down, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

} // namespace

class SdlInputTest : public SdlWindowTest {
  protected:
    // Moves the pending SDL events into the feed and takes a snapshot.
    void Frame() {
        ASSERT_TRUE(backend->PollEvents(feed));
        feed.Snapshot(state);
    }
    InputFeed feed;
    InputState state;
};

TEST_F(SdlInputTest, MouseButtonsArriveWithBottomLeftPositions) {
    struct Case {
        Uint8 sdlButton;
        int button;
    };
    for (const Case c : {Case{SDL_BUTTON_LEFT, 0}, Case{SDL_BUTTON_RIGHT, 1}, Case{SDL_BUTTON_MIDDLE, 2}}) {
        SCOPED_TRACE(c.button);
        PushMouseButton(true, c.sdlButton, 30, 50);
        Frame();
        EXPECT_TRUE(state.mouseDown[c.button]);
        EXPECT_TRUE(state.mouseHeld[c.button]);
        EXPECT_EQ(state.mousePosition, (Vec2{30, kHeight - 50}));
        // The release comes at another spot, so the position must follow the release itself: 290
        // from the top of a 300 high window is 10 from the bottom.
        PushMouseButton(false, c.sdlButton, 40, 290);
        Frame();
        EXPECT_TRUE(state.mouseUp[c.button]);
        EXPECT_FALSE(state.mouseHeld[c.button]);
        EXPECT_EQ(state.mousePosition, (Vec2{40, 10}));
    }
    PushMouseMotion(0, 0);
    Frame();
    EXPECT_EQ(state.mousePosition, (Vec2{0, kHeight})) << "top left of the window";
    PushMouseButton(true, SDL_BUTTON_X1, 5, 5);
    Frame();
    for (bool down : state.mouseDown)
        EXPECT_FALSE(down) << "extra buttons are not reported";
}

TEST_F(SdlInputTest, MouseEventsMadeUpFromTouchesAreIgnored) {
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_TOUCH_MOUSE_EVENTS), "0");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_TOUCH_EVENTS), "0");
    // A real move first gives a known position, so that a touch-made event that slipped through
    // would show as a jump to 100.
    PushMouseMotion(10, 10);
    Frame();
    PushMouseMotion(100, 100, SDL_TOUCH_MOUSEID);
    PushMouseButton(true, SDL_BUTTON_LEFT, 100, 100, SDL_TOUCH_MOUSEID);
    Frame();
    EXPECT_FALSE(state.mouseDown[0]);
    EXPECT_EQ(state.mousePosition, (Vec2{10, kHeight - 10}));
}

TEST_F(SdlInputTest, FingersBecomeTouchesInPixels) {
    PushFinger(SDL_FINGERDOWN, 1001, 0.25f, 0.75f);
    PushFinger(SDL_FINGERDOWN, 2002, 0.5f, 0.5f);
    Frame();
    ASSERT_EQ(state.touches.size(), 2u);
    EXPECT_EQ(state.touches[0].fingerId, 0);
    EXPECT_EQ(state.touches[0].phase, eTouchPhase::Began);
    // 0.75 down from the top is 0.25 up from the bottom, scaled to window pixels.
    EXPECT_EQ(state.touches[0].position, (Vec2{0.25f * kWidth, 0.25f * kHeight}));
    EXPECT_EQ(state.touches[1].fingerId, 1);
    EXPECT_EQ(state.touches[1].position, (Vec2{0.5f * kWidth, 0.5f * kHeight}));
    EXPECT_FALSE(state.mouseDown[0]) << "a touch is not a click";

    // Finger 2002 moves before 1001 lifts, yet 1001 stays first in the list: the order is that of
    // landing, not of the events.
    PushFinger(SDL_FINGERMOTION, 2002, 0.0f, 0.0f);
    PushFinger(SDL_FINGERUP, 1001, 0.5f, 1.0f);
    Frame();
    ASSERT_EQ(state.touches.size(), 2u);
    EXPECT_EQ(state.touches[0].phase, eTouchPhase::Ended);
    EXPECT_EQ(state.touches[0].position, (Vec2{0.5f * kWidth, 0}));
    EXPECT_EQ(state.touches[1].phase, eTouchPhase::Moved);
    EXPECT_EQ(state.touches[1].position, (Vec2{0, static_cast<float>(kHeight)}));

    // A new finger takes the lowest free id; a stray move of an unknown finger is dropped.
    PushFinger(SDL_FINGERDOWN, 3003, 0.1f, 0.1f);
    PushFinger(SDL_FINGERMOTION, 4004, 0.1f, 0.1f);
    Frame();
    // The ended touch of 1001 is gone after its one frame, and its id 0 is free for 3003. Finger
    // 2002 keeps id 1 and stays listed although it sent nothing this frame.
    ASSERT_EQ(state.touches.size(), 2u);
    EXPECT_EQ(state.touches[0].fingerId, 1);
    EXPECT_EQ(state.touches[1].fingerId, 0);
    EXPECT_EQ(state.touches[1].phase, eTouchPhase::Began);
}

TEST_F(SdlInputTest, KeysMapToTheAppsKeys) {
    struct Case {
        SDL_Keycode sym;
        eKey key;
    };
    const Case cases[] = {
        {SDLK_ESCAPE, eKey::Escape},   {SDLK_AC_BACK, eKey::Escape}, {SDLK_RETURN, eKey::Return},
        {SDLK_KP_ENTER, eKey::Return}, {SDLK_SPACE, eKey::Space},    {SDLK_LEFT, eKey::Left},
        {SDLK_RIGHT, eKey::Right},     {SDLK_UP, eKey::Up},          {SDLK_DOWN, eKey::Down},
        {SDLK_0, eKey::Digit0},        {SDLK_7, eKey::Digit7},       {SDLK_KP_3, eKey::Digit3},
        {SDLK_KP_0, eKey::Digit0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.sym));
        const int k = static_cast<int>(c.key);
        PushKey(true, c.sym);
        Frame();
        EXPECT_TRUE(state.keyDown[k]);
        PushKey(true, c.sym, 1); // auto-repeat is no new press
        Frame();
        EXPECT_FALSE(state.keyDown[k]);
        EXPECT_TRUE(state.keyHeld[k]);
        PushKey(false, c.sym);
        Frame();
        EXPECT_FALSE(state.keyHeld[k]);
    }
    // The loop has released its keys again, so a press seen here could come only from this one,
    // which the app does not map.
    PushKey(true, SDLK_a);
    Frame();
    for (bool down : state.keyDown)
        EXPECT_FALSE(down);
}

// Calls PollEvents directly, because Frame asserts that it returns true. The second call finds no
// new quit event, so the ended state must be remembered.
TEST_F(SdlInputTest, QuitEndsTheLoop) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    EXPECT_FALSE(backend->PollEvents(feed));
    EXPECT_FALSE(backend->PollEvents(feed)) << "and stays ended";
}
