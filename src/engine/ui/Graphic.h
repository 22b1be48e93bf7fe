#pragma once
// Graphic: a component that draws on the canvas. Widgets derive from it.
// A graphic with raycastTarget set can be hit by the pointer; the hit goes
// to the nearest pointer handler on its node or above it.

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/DrawList.h"

#include <optional>

namespace engine {

// Converts canvas (reference pixel) coordinates to screen pixels while the
// UI pass walks the tree; carries the inherited opacity and clip.
class DrawContext {
  public:
    DrawContext(DrawList& out, std::vector<DrawCommand>& overlay, float scale)
        : m_out(out), m_overlay(overlay), m_scale(scale) {}

    float Scale() const { return m_scale; }
    float Alpha() const { return m_alpha; }

    void FillRect(const Rect& canvas, Color color, float radius = 0.0f);
    void DrawTexture(const Rect& canvas, const TexturePtr& tex, Color tint);
    void DrawText(const Rect& canvas, const std::string& text, TextStyle style);
    // Commands that go above everything else of the canvas (open lists).
    void FillRectOverlay(const Rect& canvas, Color color, float radius = 0.0f);
    void DrawTextOverlay(const Rect& canvas, const std::string& text, TextStyle style);

    Rect ToPixels(const Rect& canvas) const {
        return {canvas.x * m_scale, canvas.y * m_scale, canvas.w * m_scale, canvas.h * m_scale};
    }

    // Used by the UI pass while walking the tree.
    void PushAlpha(float a) { m_alphaStack.push_back(m_alpha), m_alpha *= a; }
    void PopAlpha() { m_alpha = m_alphaStack.back(), m_alphaStack.pop_back(); }
    void PushClip(const Rect& canvas);
    void PopClip();

  private:
    void Emit(DrawCommand c, bool overlay);
    DrawList& m_out;
    std::vector<DrawCommand>& m_overlay;
    float m_scale;
    float m_alpha = 1.0f;
    std::vector<float> m_alphaStack;
    std::vector<std::optional<Rect>> m_clipStack;
    std::optional<Rect> m_clip; // pixels
};

class Graphic : public Component {
  public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;

    // Draws the graphic into its node's layout rectangle.
    virtual void Draw(DrawContext& ctx) = 0;
};

struct PointerEvent {
    Vec2 position;      // canvas coordinates (reference pixels, y down)
    Vec2 pressPosition; // where the press began
    Vec2 delta;         // since the previous pointer event of this press
};

// A widget that reacts to the pointer. Implemented next to Component by the
// interactive widgets (Button, Slider, Dropdown, ScrollList, ...).
class IPointerHandler {
  public:
    virtual ~IPointerHandler() = default;
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    // Released over the same handler that took the press.
    virtual void OnClick(const PointerEvent&) {}
    // The press went to a dragging ancestor instead (e.g. a scroll list).
    virtual void OnPointerCancel() {}
    // Handlers that take drags; a press on a non-dragging widget that moves
    // past the drag threshold is handed to the nearest dragging ancestor.
    virtual bool HandlesDrag() const { return false; }
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnEndDrag(const PointerEvent&) {}
};

} // namespace engine
