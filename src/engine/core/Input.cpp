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

void InputFeed::Snapshot(InputState& s) {
    // Per-frame edges start cleared; held states carry over.
    for (int b = 0; b < kMouseButtons; ++b) {
        s.mouseDown[b] = false;
        s.mouseDoubleClick[b] = false;
        s.mouseUp[b] = false;
    }
    for (int k = 0; k < kKeyCount; ++k)
        s.keyDown[k] = false;
    // Ended and cancelled touches were reported last frame; drop them.
    std::erase_if(s.touches, [](const Touch& t) {
        return t.phase == eTouchPhase::Ended || t.phase == eTouchPhase::Cancelled;
    });
    std::vector<Vec2> before;
    for (auto& t : s.touches) {
        before.push_back(t.position);
        t.phase = eTouchPhase::Stationary;
    }
    const std::size_t carried = s.touches.size();

    auto findTouch = [&](int id) -> Touch* {
        for (auto& t : s.touches)
            if (t.fingerId == id)
                return &t;
        return nullptr;
    };

    while (!m_events.empty()) {
        Event e = m_events.front();
        switch (e.kind) {
        case Event::eKind::MouseMove:
            s.mousePosition = e.position;
            break;
        case Event::eKind::MouseButton: {
            if (e.id < 0 || e.id >= kMouseButtons)
                break;
            if (e.down) {
                if (s.mouseUp[e.id])
                    return; // released and pressed again: next frame
                s.mouseDown[e.id] = true;
                s.mouseDoubleClick[e.id] = e.clicks >= 2;
                s.mouseHeld[e.id] = true;
            } else {
                if (s.mouseDown[e.id])
                    return; // went down this frame: release next frame
                if (s.mouseHeld[e.id])
                    s.mouseUp[e.id] = true;
                s.mouseHeld[e.id] = false;
            }
            s.mousePosition = e.position;
            break;
        }
        case Event::eKind::FingerDown: {
            if (Touch* t = findTouch(e.id)) {
                if (t->phase == eTouchPhase::Ended || t->phase == eTouchPhase::Cancelled)
                    return; // lifted and put down again: next frame
                t->position = e.position;
                break;
            }
            s.touches.push_back({e.id, eTouchPhase::Began, e.position});
            break;
        }
        case Event::eKind::FingerMove: {
            Touch* t = findTouch(e.id);
            if (!t)
                break;
            if (t->phase == eTouchPhase::Ended || t->phase == eTouchPhase::Cancelled)
                break;
            t->position = e.position;
            if (t->phase != eTouchPhase::Began)
                t->phase = eTouchPhase::Moved;
            break;
        }
        case Event::eKind::FingerUp:
        case Event::eKind::FingerCancel: {
            Touch* t = findTouch(e.id);
            if (!t)
                break;
            if (t->phase == eTouchPhase::Began)
                return; // touched down this frame: lift next frame
            if (e.kind == Event::eKind::FingerUp)
                t->position = e.position;
            t->phase = e.kind == Event::eKind::FingerUp ? eTouchPhase::Ended : eTouchPhase::Cancelled;
            break;
        }
        case Event::eKind::Key: {
            if (e.id < 0 || e.id >= kKeyCount)
                break;
            if (e.down) {
                if (!s.keyHeld[e.id])
                    s.keyDown[e.id] = true;
                s.keyHeld[e.id] = true;
            } else {
                if (s.keyDown[e.id])
                    return; // went down this frame: release next frame
                s.keyHeld[e.id] = false;
            }
            break;
        }
        }
        m_events.pop_front();
    }
    // A move event that left the finger where it was is no movement.
    for (std::size_t i = 0; i < carried && i < before.size(); ++i)
        if (s.touches[i].phase == eTouchPhase::Moved && s.touches[i].position == before[i])
            s.touches[i].phase = eTouchPhase::Stationary;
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
