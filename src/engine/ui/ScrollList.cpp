#include "engine/ui/ScrollList.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/VerticalLayout.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Critically damped approach of `target` (the classic smooth-damp step):
// moves `current` and its `velocity` one step of `dt`, never overshooting.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    if ((target - current > 0.0f) == (out > target)) {
        out = target;
        velocity = 0.0f;
    }
    return out;
}

constexpr float kRestSpeed = 1.0f;      // reference px/s under which motion stops
constexpr float kSettleDistance = 0.5f; // reference px from an end that counts as there

} // namespace

void ScrollList::OnCreate() {
    GetNode().clipChildren = true;
    if (!content && !GetNode().Children().empty())
        content = GetNode().Children().front().get();
    Runtime::Get().Ui().AddAnimated(this);
    m_registered = true;
    Measure();
    PlaceContent();
}

void ScrollList::OnDestroy() {
    if (m_registered)
        Runtime::Get().Ui().RemoveAnimated(this);
    m_registered = false;
}

float ScrollList::ViewportHeight() const {
    return GetNode().layoutRect.h;
}

float ScrollList::MaxScrollOffset() const {
    return std::max(0.0f, m_contentHeight - ViewportHeight());
}

float ScrollList::NormalizedPosition() const {
    const float max = MaxScrollOffset();
    return max > 0.0f ? Clamp01(m_offset / max) : 0.0f;
}

bool ScrollList::IsMoving() const {
    return IsDragging() || m_velocity != 0.0f || m_offset < MinOffset() ||
           m_offset > std::max(MinOffset(), MaxScrollOffset());
}

void ScrollList::SetNormalizedPosition(float t) {
    SetScrollOffset(Clamp01(t) * MaxScrollOffset());
}

void ScrollList::SetScrollOffset(float offset) {
    m_offset = std::clamp(offset, MinOffset(), std::max(MinOffset(), MaxScrollOffset()));
    m_velocity = 0.0f;
    m_lastOffset = m_offset;
    PlaceContent();
}

void ScrollList::ScrollToTop() {
    SetScrollOffset(MinOffset());
}

void ScrollList::SetTopInset(float inset) {
    m_topInset = std::max(0.0f, inset);
    Runtime::Get().RequestFrame(); // the list moves to its new rest
}

float ScrollList::Measure() {
    Node* c = content.Get();
    if (!c) {
        m_contentHeight = 0.0f;
    } else if (contentHeight) {
        m_contentHeight = std::max(0.0f, *contentHeight);
    } else if (auto* layout = c->GetComponent<VerticalLayout>()) {
        layout->Arrange();
        m_contentHeight = layout->PreferredHeight();
    } else {
        // Children placed from the content's top: its height is their lowest edge.
        const Rect frame{0, 0, GetNode().layoutRect.w, m_contentHeight};
        float bottom = 0.0f;
        for (auto& child : c->Children())
            if (child->ActiveSelf()) {
                const Rect r = child->rect.Resolve(frame);
                bottom = std::max(bottom, r.y + r.h);
            }
        m_contentHeight = bottom;
    }
    return m_contentHeight;
}

void ScrollList::PlaceContent() {
    Node* c = content.Get();
    if (!c)
        return;
    RectTransform& r = c->rect;
    r.anchorMin.y = 0.0f;
    r.anchorMax.y = 0.0f;
    r.offsetMin.y = -m_offset;
    r.offsetMax.y = -m_offset + m_contentHeight;
}

float ScrollList::Rubber(float raw) const {
    // Follows the pointer less and less the further it goes, never reaching
    // a whole viewport.
    const float dim = ViewportHeight() > 0.0f ? ViewportHeight() : kReferenceHeight;
    return (1.0f - 1.0f / (raw * resistance / dim + 1.0f)) * dim;
}

float ScrollList::Unrubber(float shown) const {
    const float dim = ViewportHeight() > 0.0f ? ViewportHeight() : kReferenceHeight;
    shown = std::min(shown, dim * 0.999f);
    return shown * dim / ((dim - shown) * resistance);
}

float ScrollList::ShownFromRaw(float raw) const {
    const float lo = MinOffset();
    const float hi = std::max(lo, MaxScrollOffset());
    if (raw < lo)
        return lo - Rubber(lo - raw);
    if (raw > hi)
        return hi + Rubber(raw - hi);
    return raw;
}

float ScrollList::RawFromShown(float shown) const {
    const float lo = MinOffset();
    const float hi = std::max(lo, MaxScrollOffset());
    if (shown < lo)
        return lo - Unrubber(lo - shown);
    if (shown > hi)
        return hi + Unrubber(shown - hi);
    return shown;
}

void ScrollList::OnPointerDown(const PointerEvent&) {
    // Touching a moving list stops it.
    m_velocity = 0.0f;
}

void ScrollList::OnBeginDrag(const PointerEvent& e) {
    m_dragging = true;
    m_velocity = 0.0f;
    m_dragPointerY = e.position.y;
    m_dragRawOffset = RawFromShown(m_offset);
    m_lastOffset = m_offset;
    onBeginDrag.Invoke();
}

void ScrollList::OnDrag(const PointerEvent& e) {
    if (!m_dragging)
        return;
    m_offset = ShownFromRaw(m_dragRawOffset - (e.position.y - m_dragPointerY));
    PlaceContent();
}

void ScrollList::OnEndDrag(const PointerEvent& e) {
    if (!m_dragging)
        return;
    OnDrag(e);
    m_dragging = false;
    onEndDrag.Invoke();
}

void ScrollList::Animate(float dt) {
    if (!IsActiveAndEnabled())
        return;
    Measure();
    if (dt <= 0.0f) {
        PlaceContent();
        return;
    }
    if (m_dragging) {
        // The pointer's speed, smoothed over the last few frames.
        const float now = (m_offset - m_lastOffset) / dt;
        m_velocity += (now - m_velocity) * std::min(1.0f, dt * 10.0f);
    } else {
        const float lo = MinOffset();
        const float hi = std::max(lo, MaxScrollOffset());
        if (m_offset < lo || m_offset > hi) {
            const float end = m_offset < lo ? lo : hi;
            m_offset = SmoothDamp(m_offset, end, m_velocity, elasticity, dt);
            if (std::fabs(m_offset - end) < kSettleDistance) {
                m_offset = end;
                m_velocity = 0.0f;
            }
        } else if (inertia && m_velocity != 0.0f) {
            m_velocity *= std::pow(decelerationRate, dt);
            if (std::fabs(m_velocity) < kRestSpeed)
                m_velocity = 0.0f;
            m_offset += m_velocity * dt;
        } else {
            m_velocity = 0.0f;
        }
    }
    m_lastOffset = m_offset;
    PlaceContent();
    if (IsMoving())
        Runtime::Get().RequestFrame(); // gliding or springing back goes on next frame
}

void ScrollList::Draw(DrawContext& ctx) {
    if (color.a > 0.0f)
        ctx.FillRect(GetNode().layoutRect, color);
}

} // namespace engine
