#include "engine/ui/Slider.h"

#include "engine/core/Node.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Slider::SetValue(float v) {
    v = std::isnan(v) ? 0.0f : Clamp01(v);
    if (v == m_value)
        return;
    m_value = v;
    onValueChanged.Invoke(v);
}

void Slider::SetValueWithoutNotify(float v) {
    m_value = std::isnan(v) ? 0.0f : Clamp01(v);
}

void Slider::TrackSpan(float& left, float& width) const {
    const Rect r = GetNode().layoutRect;
    // The handle stays inside the slider's rectangle.
    const float inset = showHandle ? std::min(handleRadius, r.w * 0.5f) : 0.0f;
    left = r.x + inset;
    width = std::max(0.0f, r.w - 2.0f * inset);
}

float Slider::ValueAt(float x) const {
    float left = 0, width = 0;
    TrackSpan(left, width);
    if (width <= 0)
        return x < left ? 0.0f : 1.0f;
    return Clamp01((x - left) / width);
}

void Slider::OnPointerDown(const PointerEvent& e) {
    if (!interactable)
        return;
    m_pressed = true;
    onPointerDown.Invoke();
    SetValue(ValueAt(e.position.x));
}

void Slider::OnDrag(const PointerEvent& e) {
    if (m_pressed)
        SetValue(ValueAt(e.position.x));
}

void Slider::OnPointerUp(const PointerEvent& e) {
    if (!m_pressed)
        return;
    SetValue(ValueAt(e.position.x));
    EndPress();
}

void Slider::OnEndDrag(const PointerEvent& e) {
    OnPointerUp(e);
}

void Slider::OnPointerCancel() {
    if (m_pressed)
        EndPress();
}

void Slider::EndPress() {
    m_pressed = false;
    onPointerUp.Invoke();
}

void Slider::Draw(DrawContext& ctx) {
    const Rect r = GetNode().layoutRect;
    float left = 0, width = 0;
    TrackSpan(left, width);
    const float cy = r.y + r.h * 0.5f;
    const float th = std::min(trackHeight, r.h);
    const float radius = th * 0.5f;
    ctx.FillRect({r.x, cy - th * 0.5f, r.w, th}, trackColor, radius);
    const float handleX = left + width * m_value;
    if (handleX > r.x)
        ctx.FillRect({r.x, cy - th * 0.5f, handleX - r.x, th}, fillColor, radius);
    if (!showHandle)
        return;
    const float hr = std::min(handleRadius, r.h * 0.5f);
    constexpr float kBorder = 3.0f;
    ctx.FillRect({handleX - hr, cy - hr, 2 * hr, 2 * hr}, handleBorderColor, hr);
    ctx.FillRect({handleX - hr + kBorder, cy - hr + kBorder, 2 * (hr - kBorder), 2 * (hr - kBorder)},
                 m_pressed ? Color{0.92f, 0.92f, 0.92f, handleColor.a} : handleColor, hr - kBorder);
}

} // namespace engine
