#pragma once
// Helpers for widget tests: canvas-to-screen points and one pointer that is
// either the mouse or a finger, stepping a frame per event.

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/testing/Harness.h"
#include "engine/ui/UiSystem.h"

#include <ostream>

namespace uitest {

enum class eVia { Mouse, Touch };

inline std::ostream& operator<<(std::ostream& os, eVia v) {
    return os << (v == eVia::Mouse ? "Mouse" : "Touch");
}

// Canvas point (reference px, y down) to the harness's screen point (y up).
inline engine::Vec2 ToScreen(engine::Harness& h, engine::Vec2 canvas) {
    const float s = h.Rt().Ui().CanvasScale();
    return {canvas.x * s, static_cast<float>(h.Rt().ScreenHeight()) - canvas.y * s};
}

inline engine::Vec2 CanvasCenter(const engine::Node& n) {
    return n.layoutRect.Center();
}

class Pointer {
  public:
    Pointer(engine::Harness& h, eVia via) : m_h(h), m_via(via) {}

    // All positions in canvas coordinates; each call steps one frame.
    void Down(engine::Vec2 c) {
        const engine::Vec2 p = ToScreen(m_h, c);
        if (m_via == eVia::Mouse) {
            m_h.MouseMove(p);
            m_h.MouseDown(p);
        } else {
            m_h.Feed().FingerDown(kFinger, p);
        }
        m_h.Step();
    }
    void Move(engine::Vec2 c) {
        const engine::Vec2 p = ToScreen(m_h, c);
        if (m_via == eVia::Mouse)
            m_h.MouseMove(p);
        else
            m_h.Feed().FingerMove(kFinger, p);
        m_h.Step();
    }
    void Up(engine::Vec2 c) {
        const engine::Vec2 p = ToScreen(m_h, c);
        if (m_via == eVia::Mouse)
            m_h.MouseUp(p);
        else
            m_h.Feed().FingerUp(kFinger, p);
        m_h.Step();
    }
    void Tap(engine::Vec2 c) {
        Down(c);
        Up(c);
    }
    // Press at `from`, move to `to` in `steps` frames, release there.
    void Drag(engine::Vec2 from, engine::Vec2 to, int steps) {
        Down(from);
        for (int i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            Move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
        Up(to);
    }

  private:
    static constexpr int kFinger = 3;
    engine::Harness& m_h;
    eVia m_via;
};

} // namespace uitest
