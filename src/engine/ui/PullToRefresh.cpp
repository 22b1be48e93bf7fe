#include "engine/ui/PullToRefresh.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/ScrollList.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

namespace {
constexpr int kDots = 8;
constexpr float kTurnsPerSecond = 1.2f;
} // namespace

void PullToRefresh::OnCreate() {
    if (scrollList)
        return;
    if (auto* list = GetNode().GetComponent<ScrollList>())
        scrollList = list;
    else if (Node* parent = GetNode().Parent())
        scrollList = parent->GetComponent<ScrollList>();
}

void PullToRefresh::OnDestroy() {
    // Give the list back its resting place.
    if (m_refreshing)
        if (ScrollList* list = scrollList.Get())
            list->SetTopInset(0.0f);
    m_refreshing = false;
}

float PullToRefresh::Pull() const {
    const ScrollList* list = scrollList.Get();
    if (!list)
        return 0.0f;
    return std::max(0.0f, -list->TopInset() - list->ScrollOffset());
}

float PullToRefresh::PullProgress() const {
    return pullDistance > 0.0f ? Clamp01(Pull() / pullDistance) : (Pull() > 0.0f ? 1.0f : 0.0f);
}

void PullToRefresh::OnUpdate() {
    ScrollList* list = scrollList.Get();
    if (!list)
        return;
    m_spin += Runtime::Get().DeltaTime();
    if (m_refreshing && list->ScrollOffset() < 0.0f)
        Runtime::Get().RequestFrame(); // the spinner turns while it shows
    const bool dragging = list->IsDragging();
    // The list springs back only later in the frame, so at the release the
    // offset is still where the reader let go.
    const bool released = m_wasDragging && !dragging;
    m_wasDragging = dragging;
    if (!released || Pull() <= pullDistance)
        return;
    if (!m_refreshing) {
        m_refreshing = true;
        m_spin = 0.0f;
        list->SetTopInset(indicatorHeight);
    }
    onRefresh.Invoke();
}

void PullToRefresh::EndRefreshing() {
    if (!m_refreshing)
        return;
    m_refreshing = false;
    if (ScrollList* list = scrollList.Get())
        list->SetTopInset(0.0f);
}

void PullToRefresh::Draw(DrawContext& ctx) {
    const ScrollList* list = scrollList.Get();
    if (!list)
        return;
    const float gap = -list->ScrollOffset(); // room above the content's top
    if (gap <= 0.0f)
        return;
    const Rect view = list->GetNode().layoutRect;
    // The indicator's band sits right above the content and moves with it.
    const float band = m_refreshing ? indicatorHeight : std::min(gap, indicatorHeight);
    const float size = std::min(indicatorSize, band * 0.9f);
    if (size <= 1.0f)
        return;
    const Vec2 centre{view.x + view.w * 0.5f, view.y + gap - band * 0.5f};
    const float radius = size * 0.38f;
    const float dot = size * 0.16f;
    const float progress = PullProgress();
    const int shown = m_refreshing ? kDots : static_cast<int>(std::floor(progress * kDots + 0.001f));
    const float head = std::fmod(m_spin * kTurnsPerSecond, 1.0f);

    ctx.PushClip(view);
    for (int i = 0; i < shown; ++i) {
        const float at = static_cast<float>(i) / kDots;
        const float angle = (at - 0.25f) * 2.0f * std::numbers::pi_v<float>;
        const Vec2 p{centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius};
        Color c = color;
        if (m_refreshing) {
            // A bright head running round, fading behind it.
            const float behind = std::fmod(head - at + 1.0f, 1.0f);
            c.a *= 1.0f - 0.75f * behind;
        } else {
            c.a *= progress >= 1.0f ? 1.0f : 0.55f;
        }
        ctx.FillRect({p.x - dot * 0.5f, p.y - dot * 0.5f, dot, dot}, c, dot * 0.5f);
    }
    ctx.PopClip();
}

} // namespace engine
