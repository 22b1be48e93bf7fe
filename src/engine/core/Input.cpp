#include "engine/core/Input.h"

#include "engine/core/Runtime.h"

#include <algorithm>
#include <cassert>

namespace engine {

void InputFeed::MouseMove(Vec2 p) {
    m_events.push_back({Event::eKind::MouseMove, 0, false, p});
}
void InputFeed::MouseButton(int b, bool down, Vec2 p, int clicks) {
    m_events.push_back({Event::eKind::MouseButton, b, down, p, clicks});
}
void InputFeed::FingerDown(int id, Vec2 p) {
    m_events.push_back({Event::eKind::FingerDown, id, true, p});
}
void InputFeed::FingerMove(int id, Vec2 p) {
    m_events.push_back({Event::eKind::FingerMove, id, true, p});
}
void InputFeed::FingerUp(int id, Vec2 p) {
    m_events.push_back({Event::eKind::FingerUp, id, false, p});
}
void InputFeed::FingerCancel(int id) {
    m_events.push_back({Event::eKind::FingerCancel, id, false, {}});
}
void InputFeed::Key(eKey k, bool down) {
    m_events.push_back({Event::eKind::Key, static_cast<int>(k), down, {}});
}

namespace {

// The steps of a snapshot, one per kind of event. Each applies its event and
// returns true, or returns false to hold it (and every later event) for the
// next frame, when applying it now would undo an edge of this frame.

Touch* FindTouch(InputState& s, int fingerId) {
    for (auto& t : s.touches)
        if (t.fingerId == fingerId)
            return &t;
    return nullptr;
}

bool Ended(const Touch& t) {
    return t.phase == eTouchPhase::Ended || t.phase == eTouchPhase::Cancelled;
}

bool MouseButtonStep(InputState& s, int button, bool down, Vec2 position, int clicks) {
    if (button < 0 || button >= kMouseButtons)
        return true;
    if (down) {
        if (s.mouseUp[button])
            return false; // released and pressed again: next frame
        s.mouseDown[button] = true;
        s.mouseDoubleClick[button] = clicks >= 2;
        s.mouseHeld[button] = true;
    } else {
        if (s.mouseDown[button])
            return false; // went down this frame: release next frame
        if (s.mouseHeld[button])
            s.mouseUp[button] = true;
        s.mouseHeld[button] = false;
    }
    s.mousePosition = position;
    return true;
}

bool FingerDownStep(InputState& s, int fingerId, Vec2 position) {
    if (Touch* t = FindTouch(s, fingerId)) {
        if (Ended(*t))
            return false; // lifted and put down again: next frame
        t->position = position;
        return true;
    }
    s.touches.push_back({fingerId, eTouchPhase::Began, position});
    return true;
}

bool FingerMoveStep(InputState& s, int fingerId, Vec2 position) {
    Touch* t = FindTouch(s, fingerId);
    if (!t || Ended(*t))
        return true;
    t->position = position;
    if (t->phase != eTouchPhase::Began)
        t->phase = eTouchPhase::Moved;
    return true;
}

// A lift (`phase` Ended, at `position`) or a cancel (Cancelled, where it was).
bool FingerLiftStep(InputState& s, int fingerId, eTouchPhase phase, const Vec2* position) {
    Touch* t = FindTouch(s, fingerId);
    if (!t)
        return true;
    if (t->phase == eTouchPhase::Began)
        return false; // touched down this frame: lift next frame
    if (position)
        t->position = *position;
    t->phase = phase;
    return true;
}

bool KeyStep(InputState& s, int key, bool down) {
    if (key < 0 || key >= kKeyCount)
        return true;
    if (down) {
        if (!s.keyHeld[key])
            s.keyDown[key] = true;
        s.keyHeld[key] = true;
    } else {
        if (s.keyDown[key])
            return false; // went down this frame: release next frame
        s.keyHeld[key] = false;
    }
    return true;
}

// Clears the last frame's edges and ended touches; the touches that carry
// over start stationary. Returns where each of them stood.
std::vector<Vec2> BeginSnapshot(InputState& s) {
    for (int b = 0; b < kMouseButtons; ++b) {
        s.mouseDown[b] = false;
        s.mouseDoubleClick[b] = false;
        s.mouseUp[b] = false;
    }
    for (int k = 0; k < kKeyCount; ++k)
        s.keyDown[k] = false;
    std::erase_if(s.touches, Ended);
    std::vector<Vec2> before;
    for (auto& t : s.touches) {
        before.push_back(t.position);
        t.phase = eTouchPhase::Stationary;
    }
    return before;
}

// A move event that left a carried finger where it stood is no movement.
// The carried touches keep their places at the front of the list.
void SettleUnmoved(InputState& s, const std::vector<Vec2>& before) {
    for (std::size_t i = 0; i < before.size() && i < s.touches.size(); ++i)
        if (s.touches[i].phase == eTouchPhase::Moved && s.touches[i].position == before[i])
            s.touches[i].phase = eTouchPhase::Stationary;
}

} // namespace

bool InputFeed::Apply(InputState& s, const Event& e) {
    switch (e.kind) {
    case Event::eKind::MouseMove:
        s.mousePosition = e.position;
        return true;
    case Event::eKind::MouseButton:
        return MouseButtonStep(s, e.id, e.down, e.position, e.clicks);
    case Event::eKind::FingerDown:
        return FingerDownStep(s, e.id, e.position);
    case Event::eKind::FingerMove:
        return FingerMoveStep(s, e.id, e.position);
    case Event::eKind::FingerUp:
        return FingerLiftStep(s, e.id, eTouchPhase::Ended, &e.position);
    case Event::eKind::FingerCancel:
        return FingerLiftStep(s, e.id, eTouchPhase::Cancelled, nullptr);
    case Event::eKind::Key:
        return KeyStep(s, e.id, e.down);
    }
    return true;
}

void InputFeed::Snapshot(InputState& s) {
    const std::vector<Vec2> before = BeginSnapshot(s);
    while (!m_events.empty() && Apply(s, m_events.front()))
        m_events.pop_front();
    SettleUnmoved(s, before);
}

static const InputState& State() {
    return Runtime::Get().InputSnapshot();
}

bool Input::GetMouseButtonDown(int b) {
    return b >= 0 && b < kMouseButtons && State().mouseDown[b];
}
bool Input::GetMouseButton(int b) {
    return b >= 0 && b < kMouseButtons && State().mouseHeld[b];
}
bool Input::GetMouseButtonUp(int b) {
    return b >= 0 && b < kMouseButtons && State().mouseUp[b];
}
bool Input::GetMouseDoubleClick(int b) {
    return b >= 0 && b < kMouseButtons && State().mouseDoubleClick[b];
}
Vec2 Input::MousePosition() {
    return State().mousePosition;
}
int Input::TouchCount() {
    return static_cast<int>(State().touches.size());
}
Touch Input::GetTouch(int index) {
    const auto& t = State().touches;
    assert(index >= 0 && index < static_cast<int>(t.size()) &&
           "GetTouch index out of range: check TouchCount()");
    return t.at(static_cast<std::size_t>(index));
}
bool Input::GetKeyDown(eKey k) {
    return State().keyDown[static_cast<int>(k)];
}
bool Input::GetKey(eKey k) {
    return State().keyHeld[static_cast<int>(k)];
}

} // namespace engine
