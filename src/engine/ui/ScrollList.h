#pragma once
// ScrollList: a viewport (its own node, which clips its children) that
// scrolls a content node vertically. The content is the node `content` (its
// first child when not set); its height is `contentHeight` when set, else
// the stack height of a VerticalLayout on it, else the bottom of its lowest
// active child. The list owns the content's vertical placement.
//
// Dragging moves the content with the pointer; past either end it follows
// with growing resistance and springs back when released; a release in
// motion carries on and slows down. A press on a button inside that moves
// past the drag threshold comes to the list, and the button does not click.
// While it moves (dragged, gliding, springing back) it asks the runtime for
// the next frame.
//
// Scroll offset: 0 with the content's top at the viewport's top, growing as
// the content moves up, negative while it is pulled down past its top.

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiSystem.h"

#include <optional>

namespace engine {

class Node;

class ScrollList : public Graphic, public IPointerHandler, public IAnimated {
  public:
    ScrollList() { color = {0, 0, 0, 0}; } // the background; transparent unless set

    Event<> onBeginDrag;
    Event<> onEndDrag;

    Ref<Node> content;
    std::optional<float> contentHeight; // reference pixels; measured when empty

    bool inertia = true;
    float decelerationRate = 0.135f; // share of the speed kept after one second
    float elasticity = 0.1f;         // seconds the spring back takes, roughly
    float resistance = 0.55f;        // how hard an overscroll pulls back while dragged

    // From the begin-drag to the end-drag of a drag on the list.
    virtual bool IsDragging() const { return m_dragging; }

    float ScrollOffset() const { return m_offset; }
    void SetScrollOffset(float offset); // clamped; stops any motion
    // 0 at the top, 1 at the bottom.
    float NormalizedPosition() const;
    void SetNormalizedPosition(float t);
    void ScrollToTop();
    float MaxScrollOffset() const;
    float ContentHeight() const { return m_contentHeight; }
    float ViewportHeight() const;
    float Velocity() const { return m_velocity; } // reference pixels per second
    // Dragged, gliding, or springing back from past an end.
    bool IsMoving() const;

    // Room kept open above the content: the list rests with its content this
    // far below the viewport's top (a refreshing indicator sits there).
    void SetTopInset(float inset);
    float TopInset() const { return m_topInset; }

    void Draw(DrawContext& ctx) override;
    void Animate(float deltaTime) override;

    void OnPointerDown(const PointerEvent& e) override;
    bool HandlesDrag() const override { return true; }
    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;

  protected:
    void OnCreate() override;
    void OnDestroy() override;

  private:
    float MinOffset() const { return -m_topInset; }
    float Measure();
    void PlaceContent();
    // The overscroll shown for a pointer travel of `raw` past an end, and back.
    float Rubber(float raw) const;
    float Unrubber(float shown) const;
    float ShownFromRaw(float raw) const;
    float RawFromShown(float shown) const;

    float m_offset = 0.0f;
    float m_velocity = 0.0f;
    float m_contentHeight = 0.0f;
    float m_topInset = 0.0f;
    bool m_dragging = false;
    float m_dragPointerY = 0.0f; // where the drag began
    float m_dragRawOffset = 0.0f;
    float m_lastOffset = 0.0f; // at the previous step, for the drag speed
    bool m_registered = false;
};

} // namespace engine
