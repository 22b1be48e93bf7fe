#pragma once
// Input: the pointer and key state of the current frame, as the app reads it.
//
// Backends (and the test harness) push raw events into the InputFeed; at the
// start of each frame the runtime turns the queued events into a snapshot.
// A press and its release that arrive in the same frame are split over two
// frames, so "went down this frame" is never lost. Positions are screen
// pixels with the origin at the bottom left corner, y growing upward.

#include "engine/core/Math.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace engine {

enum class eTouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    int fingerId = 0;
    eTouchPhase phase = eTouchPhase::Began;
    Vec2 position;
};

enum class eKey {
    Escape,
    Return,
    Space,
    Left,
    Right,
    Up,
    Down,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9 // the row or the keypad
};
inline constexpr int kKeyCount = 17;
// The digit key of `n` (0 to 9).
inline constexpr eKey DigitKey(int n) {
    return static_cast<eKey>(static_cast<int>(eKey::Digit0) + n);
}
inline constexpr int kMouseButtons = 3;

struct InputState {
    bool mouseDown[kMouseButtons] = {};
    // The press of this frame is the second of a double click.
    bool mouseDoubleClick[kMouseButtons] = {};
    bool mouseHeld[kMouseButtons] = {};
    bool mouseUp[kMouseButtons] = {};
    Vec2 mousePosition;
    std::vector<Touch> touches; // touch-down order: index 0 is the oldest finger
    bool keyDown[kKeyCount] = {};
    bool keyHeld[kKeyCount] = {};
};

// Raw events, in arrival order. Main thread only.
class InputFeed {
  public:
    void MouseMove(Vec2 position);
    // `clicks`: 2 for the press that completes a double click (the
    // platform's own timing and distance), else 1.
    void MouseButton(int button, bool down, Vec2 position, int clicks = 1);
    void FingerDown(int fingerId, Vec2 position);
    void FingerMove(int fingerId, Vec2 position);
    void FingerUp(int fingerId, Vec2 position);
    void FingerCancel(int fingerId);
    void Key(eKey key, bool down);

    // Consumes the events of one frame into `state` (which holds the previous
    // frame's snapshot on entry).
    void Snapshot(InputState& state);
    // Events are queued (arrived since the last snapshot, or held over by it).
    bool HasEvents() const { return !m_events.empty(); }

  private:
    struct Event {
        enum class eKind { MouseMove, MouseButton, FingerDown, FingerMove, FingerUp, FingerCancel, Key };
        eKind kind;
        int id = 0;
        bool down = false;
        Vec2 position;
        int clicks = 1;
    };
    // Applies one event to the snapshot; false holds it for the next frame.
    static bool Apply(InputState& s, const Event& e);

    std::deque<Event> m_events;
};

class Input {
  public:
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    // The button went down this frame as the second press of a double click.
    static bool GetMouseDoubleClick(int button);
    static Vec2 MousePosition();
    static int TouchCount();
    static Touch GetTouch(int index);
    static bool GetKeyDown(eKey key);
    static bool GetKey(eKey key);
};

} // namespace engine
