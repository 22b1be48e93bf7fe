#include "engine/ui/UiSystem.h"

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>

namespace engine {

float UiSystem::CanvasScale() const {
    const float w = static_cast<float>(m_rt.ScreenWidth());
    const float h = static_cast<float>(m_rt.ScreenHeight());
    if (w <= 0 || h <= 0)
        return 1.0f;
    return std::min(w / kReferenceWidth, h / kReferenceHeight);
}

Rect UiSystem::CanvasRect() const {
    const float s = CanvasScale();
    return {0, 0, static_cast<float>(m_rt.ScreenWidth()) / s, static_cast<float>(m_rt.ScreenHeight()) / s};
}

Vec2 UiSystem::ScreenToCanvas(Vec2 screen) const {
    const float s = CanvasScale();
    return {screen.x / s, (static_cast<float>(m_rt.ScreenHeight()) - screen.y) / s};
}

static bool IsCanvasRoot(const Node& n) {
    return n.Parent() == nullptr && n.Name() == "Canvas";
}

static void LayoutNode(Node& n, const Rect& parent) {
    Rect r = n.rect.Resolve(parent);
    if (n.tween.scale != 1.0f) {
        const float px = r.x + n.rect.pivot.x * r.w;
        const float py = r.y + n.rect.pivot.y * r.h;
        r = {px - (px - r.x) * n.tween.scale, py - (py - r.y) * n.tween.scale, r.w * n.tween.scale,
             r.h * n.tween.scale};
    }
    r.x += n.tween.shift.x;
    r.y += n.tween.shift.y;
    n.layoutRect = r;
    for (auto& ch : n.Children())
        LayoutNode(*ch, r);
}

void UiSystem::Layout() {
    const Rect canvas = CanvasRect();
    for (auto& root : m_rt.Roots())
        if (IsCanvasRoot(*root)) {
            root->layoutRect = canvas;
            for (auto& ch : root->Children())
                LayoutNode(*ch, canvas);
        }
}

void UiSystem::Animate(float dt) {
    for (auto* a : std::vector<IAnimated*>(m_animated))
        if (std::find(m_animated.begin(), m_animated.end(), a) != m_animated.end())
            a->Animate(dt);
}

static void DrawNode(Node& n, DrawContext& ctx) {
    if (!n.ActiveSelf())
        return;
    ctx.PushAlpha(n.tween.alpha);
    for (auto& c : n.Components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->Enabled())
            g->Draw(ctx);
    if (n.clipChildren)
        ctx.PushClip(n.layoutRect);
    for (auto& ch : n.Children())
        DrawNode(*ch, ctx);
    if (n.clipChildren)
        ctx.PopClip();
    ctx.PopAlpha();
}

void UiSystem::Draw(DrawList& out) {
    for (auto* w : std::vector<IWorldDrawable*>(m_world))
        w->DrawWorld(out);
    std::vector<DrawCommand> overlay;
    DrawContext ctx(out, overlay, CanvasScale());
    for (auto& root : m_rt.Roots())
        if (IsCanvasRoot(*root))
            DrawNode(*root, ctx);
    out.commands.insert(out.commands.end(), overlay.begin(), overlay.end());
}

Graphic* UiSystem::HitNode(Node& n, Vec2 p, const Rect* clip) const {
    if (!n.ActiveSelf() || n.tween.alpha <= 0.0f)
        return nullptr;
    const Rect* childClip = n.clipChildren ? &n.layoutRect : clip;
    if (!n.clipChildren || n.layoutRect.Contains(p)) {
        const auto& ch = n.Children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it)
            if (Graphic* g = HitNode(**it, p, childClip))
                return g;
    }
    if (clip && !clip->Contains(p))
        return nullptr;
    if (!n.layoutRect.Contains(p))
        return nullptr;
    const auto& comps = n.Components();
    for (auto it = comps.rbegin(); it != comps.rend(); ++it)
        if (auto* g = dynamic_cast<Graphic*>(it->get()); g && g->Enabled() && g->raycastTarget)
            return g;
    return nullptr;
}

Graphic* UiSystem::HitTest(Vec2 p) const {
    const auto& roots = m_rt.Roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (IsCanvasRoot(**it))
            if (Graphic* g = HitNode(**it, p, nullptr))
                return g;
    return nullptr;
}

bool UiSystem::IsPointerOverUI(int fingerId) const {
    const InputState& in = m_rt.InputSnapshot();
    if (fingerId < 0)
        return HitTest(ScreenToCanvas(in.mousePosition)) != nullptr;
    for (auto& t : in.touches)
        if (t.fingerId == fingerId)
            return HitTest(ScreenToCanvas(t.position)) != nullptr;
    return false;
}

static IPointerHandler* HandlerOn(Node& n, Component** owner) {
    for (auto& c : n.Components())
        if (auto* h = dynamic_cast<IPointerHandler*>(c.get()); h && c->IsActiveAndEnabled()) {
            *owner = c.get();
            return h;
        }
    return nullptr;
}

IPointerHandler* UiSystem::HandlerFor(Graphic* hit, Component** owner) const {
    for (Node* n = hit ? &hit->GetNode() : nullptr; n; n = n->Parent())
        if (IPointerHandler* h = HandlerOn(*n, owner))
            return h;
    return nullptr;
}

IPointerHandler* UiSystem::DragHandlerAbove(Component* from, Component** owner) const {
    for (Node* n = from ? &from->GetNode() : nullptr; n; n = n->Parent())
        for (auto& c : n->Components())
            if (auto* h = dynamic_cast<IPointerHandler*>(c.get());
                h && h->HandlesDrag() && c->IsActiveAndEnabled()) {
                *owner = c.get();
                return h;
            }
    return nullptr;
}

void UiSystem::SetModal(Component* owner, std::function<bool(Vec2)> inside) {
    m_modalOwner = Ref<Component>(owner);
    m_modalInside = std::move(inside);
}

void UiSystem::ClearModal(Component* owner) {
    if (m_modalOwner.Get() == owner) {
        m_modalOwner.Reset();
        m_modalInside = nullptr;
    }
}

void UiSystem::AddAnimated(IAnimated* a) {
    m_animated.push_back(a);
}
void UiSystem::RemoveAnimated(IAnimated* a) {
    std::erase(m_animated, a);
}
void UiSystem::AddWorldDrawable(IWorldDrawable* d) {
    m_world.push_back(d);
}
void UiSystem::RemoveWorldDrawable(IWorldDrawable* d) {
    std::erase(m_world, d);
}

static IPointerHandler* AsHandler(Component* c) {
    return c ? dynamic_cast<IPointerHandler*>(c) : nullptr;
}

void UiSystem::Press(Vec2 p) {
    m_pressActive = true;
    m_dragging = false;
    m_pressPos = m_lastPos = p;
    m_pressed.Reset();
    Component* owner = nullptr;
    IPointerHandler* h = nullptr;
    // A modal owner that is hidden (its node inactive) takes no presses
    // until it shows again; otherwise nothing could be pressed meanwhile.
    if (Component* modal = m_modalOwner.Get(); modal && modal->IsActiveAndEnabled()) {
        owner = modal;
        h = AsHandler(modal);
    } else {
        h = HandlerFor(HitTest(p), &owner);
    }
    if (!h)
        return;
    m_pressed = Ref<Component>(owner);
    h->OnPointerDown({p, m_pressPos, {}});
}

void UiSystem::Move(Vec2 p) {
    const Vec2 delta = p - m_lastPos;
    if (delta.x == 0 && delta.y == 0)
        return;
    m_lastPos = p;
    Component* pressed = m_pressed.Get();
    IPointerHandler* h = AsHandler(pressed);
    if (!h)
        return;
    if (!m_dragging) {
        const Vec2 d = p - m_pressPos;
        if (std::hypot(d.x, d.y) < kDragThreshold)
            return;
        Component* dragOwner = nullptr;
        IPointerHandler* dh = h->HandlesDrag() ? h : DragHandlerAbove(pressed, &dragOwner);
        if (!dh)
            return;
        if (dh != h) {
            h->OnPointerCancel();
            m_pressed = Ref<Component>(dragOwner);
        }
        m_dragging = true;
        dh->OnBeginDrag({p, m_pressPos, delta});
        dh->OnDrag({p, m_pressPos, delta});
        return;
    }
    h->OnDrag({p, m_pressPos, delta});
}

void UiSystem::Release(Vec2 p) {
    m_pressActive = false;
    Component* pressed = m_pressed.Get();
    m_pressed.Reset();
    IPointerHandler* h = AsHandler(pressed);
    if (!h)
        return;
    const PointerEvent ev{p, m_pressPos, p - m_lastPos};
    if (m_dragging) {
        m_dragging = false;
        h->OnEndDrag(ev);
        return;
    }
    h->OnPointerUp(ev);
    // A modal overlay takes every click and decides itself what it hit.
    if (pressed == m_modalOwner.Get()) {
        h->OnClick(ev);
        return;
    }
    Component* owner = nullptr;
    if (HandlerFor(HitTest(p), &owner) == h && owner == pressed)
        h->OnClick(ev);
}

void UiSystem::RoutePointer(const InputState& in) {
    // Mouse first; a finger drives the pointer when no mouse press is on.
    if (in.mouseDown[0]) {
        m_pressFinger = -1;
        Press(ScreenToCanvas(in.mousePosition));
    } else if (m_pressActive && m_pressFinger == -1) {
        const Vec2 p = ScreenToCanvas(in.mousePosition);
        Move(p);
        if (in.mouseUp[0] || !in.mouseHeld[0])
            Release(p);
    }
    for (auto& t : in.touches) {
        const Vec2 p = ScreenToCanvas(t.position);
        if (t.phase == eTouchPhase::Began && !m_pressActive) {
            m_pressFinger = t.fingerId;
            Press(p);
        } else if (m_pressActive && m_pressFinger == t.fingerId) {
            Move(p);
            if (t.phase == eTouchPhase::Ended) {
                Release(p);
            } else if (t.phase == eTouchPhase::Cancelled) {
                m_pressActive = false;
                if (auto* h = AsHandler(m_pressed.Get()))
                    m_dragging ? h->OnEndDrag({p, m_pressPos, {}}) : h->OnPointerCancel();
                m_pressed.Reset();
                m_dragging = false;
            }
        }
    }
    // A press whose handler went away mid-press simply ends.
    if (m_pressActive && m_pressFinger >= 0) {
        bool present = false;
        for (auto& t : in.touches)
            present |= t.fingerId == m_pressFinger;
        if (!present) {
            m_pressActive = false;
            m_pressed.Reset();
            m_dragging = false;
        }
    }
}

} // namespace engine
