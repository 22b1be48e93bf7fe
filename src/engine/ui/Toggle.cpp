#include "engine/ui/Toggle.h"

#include "engine/core/Node.h"

#include <algorithm>

namespace engine {

void Toggle::OnCreate() {
    ShowGraphics();
}

void Toggle::SetIsOn(bool on) {
    if (on == m_isOn)
        return;
    m_isOn = on;
    ShowGraphics();
    onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    m_isOn = on;
    ShowGraphics();
}

void Toggle::ShowGraphics() {
    if (Node* n = graphicOn.Get())
        n->SetActive(m_isOn);
    if (Node* n = graphicOff.Get())
        n->SetActive(!m_isOn);
}

void Toggle::OnClick(const PointerEvent&) {
    if (interactable)
        SetIsOn(!m_isOn);
}

void Toggle::Draw(DrawContext& ctx) {
    const Rect r = GetNode().layoutRect;
    switch (style) {
    case eToggleStyle::Checkbox:
        DrawCheckbox(ctx, r);
        break;
    case eToggleStyle::Switch:
        DrawSwitch(ctx, r);
        break;
    case eToggleStyle::Custom:
        break;
    }
}

void Toggle::DrawCheckbox(DrawContext& ctx, const Rect& r) const {
    // A square box at the left of the rectangle.
    const float side = std::min(r.w, r.h);
    const Rect box{r.x, r.y + (r.h - side) * 0.5f, side, side};
    ctx.FillRect(box, m_isOn ? onColor : offColor, cornerRadius);
    if (!m_isOn) {
        constexpr float kInset = 4.0f;
        ctx.FillRect({box.x + kInset, box.y + kInset, box.w - 2 * kInset, box.h - 2 * kInset}, markColor,
                     std::max(0.0f, cornerRadius - kInset));
        return;
    }
    // The check: a short and a long stroke, each a run of small squares.
    const float s = side;
    const float dot = s * 0.11f;
    auto stroke = [&](Vec2 a, Vec2 b) {
        constexpr int kSteps = 8;
        for (int i = 0; i <= kSteps; ++i) {
            const float t = static_cast<float>(i) / kSteps;
            const Vec2 p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            ctx.FillRect({box.x + p.x * s - dot * 0.5f, box.y + p.y * s - dot * 0.5f, dot, dot}, markColor,
                         dot * 0.5f);
        }
    };
    stroke({0.25f, 0.52f}, {0.43f, 0.7f});
    stroke({0.43f, 0.7f}, {0.76f, 0.32f});
}

void Toggle::DrawSwitch(DrawContext& ctx, const Rect& r) const {
    // A pill the height of the rectangle with a round knob at its on/off end.
    const float h = std::min(r.h, r.w * 0.5f);
    const float w = h * 2.0f;
    const Rect pill{r.x, r.y + (r.h - h) * 0.5f, w, h};
    ctx.FillRect(pill, m_isOn ? onColor : offColor, h * 0.5f);
    constexpr float kInset = 5.0f;
    const float knob = h - 2 * kInset;
    const float x = m_isOn ? pill.x + w - kInset - knob : pill.x + kInset;
    ctx.FillRect({x, pill.y + kInset, knob, knob}, markColor, knob * 0.5f);
}

} // namespace engine
