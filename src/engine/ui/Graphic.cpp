#include "engine/ui/Graphic.h"

namespace engine {

static bool Intersect(const Rect& a, const Rect& b, Rect& out) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    out = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    return out.w > 0 && out.h > 0;
}

void DrawContext::PushClip(const Rect& canvas) {
    m_clipStack.push_back(m_clip);
    Rect px = ToPixels(canvas);
    if (m_clip) {
        Rect both;
        Intersect(*m_clip, px, both);
        px = both;
    }
    m_clip = px;
}

void DrawContext::PopClip() {
    m_clip = m_clipStack.back();
    m_clipStack.pop_back();
}

void DrawContext::Emit(DrawCommand c, bool overlay) {
    if (m_clip) {
        c.clip = *m_clip;
        c.clipped = true;
        Rect visible;
        if (!Intersect(c.rect, *m_clip, visible))
            return; // wholly outside the clip
    }
    (overlay ? m_overlay : m_out.commands).push_back(std::move(c));
}

namespace {
DrawCommand FillCommand(const Rect& px, Color color, float radiusPx, float alpha) {
    DrawCommand c;
    c.kind = radiusPx > 0 ? DrawCommand::eKind::RoundRect : DrawCommand::eKind::FillRect;
    c.rect = px;
    c.radius = radiusPx;
    c.color = color;
    c.color.a *= alpha;
    return c;
}

DrawCommand TextCommand(const Rect& px, const std::string& text, TextStyle style, float scale, float alpha) {
    DrawCommand c;
    c.kind = DrawCommand::eKind::Text;
    c.rect = px;
    c.text = text;
    style.size *= scale;
    style.color.a *= alpha;
    c.style = style;
    c.color = style.color;
    return c;
}
} // namespace

void DrawContext::FillRect(const Rect& canvas, Color color, float radius) {
    Emit(FillCommand(ToPixels(canvas), color, radius * m_scale, m_alpha), false);
}

// Overlays lie above everything else and are not clipped by the tree.
void DrawContext::FillRectOverlay(const Rect& canvas, Color color, float radius) {
    m_overlay.push_back(FillCommand(ToPixels(canvas), color, radius * m_scale, m_alpha));
}

void DrawContext::DrawTexture(const Rect& canvas, const TexturePtr& tex, Color tint) {
    DrawCommand c;
    c.kind = DrawCommand::eKind::Texture;
    c.rect = ToPixels(canvas);
    c.texture = tex;
    c.color = tint;
    c.color.a *= m_alpha;
    Emit(std::move(c), false);
}

void DrawContext::DrawText(const Rect& canvas, const std::string& text, TextStyle style) {
    Emit(TextCommand(ToPixels(canvas), text, style, m_scale, m_alpha), false);
}

void DrawContext::DrawTextOverlay(const Rect& canvas, const std::string& text, TextStyle style) {
    m_overlay.push_back(TextCommand(ToPixels(canvas), text, style, m_scale, m_alpha));
}

} // namespace engine
