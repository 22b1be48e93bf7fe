#pragma once
// UiSystem: the canvas. It scales the portrait reference layout (1080 x 1920)
// to the screen, resolves every UI node's rectangle once a frame, draws the
// tree in order (later siblings on top), and routes the primary pointer
// (the mouse, or the first finger) to the topmost widget under a press.
//
// UI trees are the root nodes named "Canvas". World drawables (camera and
// video quads) are drawn first, beneath every canvas.

#include "engine/core/Input.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/render/DrawList.h"

#include <functional>
#include <vector>

namespace engine {

class Runtime;
class Node;
class Graphic;
class Component;
class IPointerHandler;
struct PointerEvent;

inline constexpr float kReferenceWidth = 1080.0f;
inline constexpr float kReferenceHeight = 1920.0f;
// Canvas pixels a press must move before it counts as a drag.
inline constexpr float kDragThreshold = 20.0f;

// Something drawn beneath the canvas; in screen pixels.
class IWorldDrawable {
  public:
    virtual ~IWorldDrawable() = default;
    virtual void DrawWorld(DrawList& out) = 0;
};

// Something stepped in the animation phase of the frame.
class IAnimated {
  public:
    virtual ~IAnimated() = default;
    virtual void Animate(float deltaTime) = 0;
};

class UiSystem {
  public:
    explicit UiSystem(Runtime& rt) : m_rt(rt) {}

    // Screen pixels per canvas pixel.
    float CanvasScale() const;
    // The canvas in reference pixels: it fills the screen.
    Rect CanvasRect() const;
    // Screen point (pixels, origin bottom left) to canvas point.
    Vec2 ScreenToCanvas(Vec2 screen) const;

    void RoutePointer(const InputState& input);
    void Animate(float deltaTime);
    void Layout();
    void Draw(DrawList& out);

    // Topmost raycast target at the canvas point, or null.
    Graphic* HitTest(Vec2 canvasPoint) const;
    // Whether the given finger (or the mouse, for fingerId -1) is over a UI
    // element this frame.
    bool IsPointerOverUI(int fingerId = -1) const;
    // Whether a press is currently held on some handler or drag.
    bool IsPressing() const { return m_pressActive; }

    // While set, every press goes to `owner` first (an open dropdown list);
    // `inside` tells whether a point belongs to the overlay.
    void SetModal(Component* owner, std::function<bool(Vec2)> inside);
    void ClearModal(Component* owner);

    void AddAnimated(IAnimated* a);
    void RemoveAnimated(IAnimated* a);
    void AddWorldDrawable(IWorldDrawable* d);
    void RemoveWorldDrawable(IWorldDrawable* d);

  private:
    Graphic* HitNode(Node& node, Vec2 p, const Rect* clip) const;
    IPointerHandler* HandlerFor(Graphic* hit, Component** owner) const;
    IPointerHandler* DragHandlerAbove(Component* from, Component** owner) const;
    void Press(Vec2 p);
    void Move(Vec2 p);
    void Release(Vec2 p);

    Runtime& m_rt;
    std::vector<IAnimated*> m_animated;
    std::vector<IWorldDrawable*> m_world;

    Ref<Component> m_modalOwner;
    std::function<bool(Vec2)> m_modalInside;

    bool m_pressActive = false;
    bool m_dragging = false;
    int m_pressFinger = -1; // -1: mouse
    Vec2 m_pressPos;
    Vec2 m_lastPos;
    Ref<Component> m_pressed; // the component implementing IPointerHandler
};

} // namespace engine
