#include "scenes/Theme.h"

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace theme {

engine::TextStyle Style(float size, engine::eFont font, engine::Color color, engine::eTextAlign align) {
    engine::TextStyle s;
    s.size = size;
    s.font = font;
    s.color = color;
    s.align = align;
    s.wrap = true;
    return s;
}

engine::Node& Panel(engine::Node& parent, const std::string& name, const engine::RectTransform& rect,
                    engine::Color fill, float corner) {
    engine::Node& n = parent.AddChild(name);
    n.rect = rect;
    if (fill.a > 0)
        n.AddComponent<engine::Image>(fill, corner);
    return n;
}

engine::Text& Label(engine::Node& parent, const std::string& name, const engine::RectTransform& rect,
                    const std::string& text, const engine::TextStyle& style) {
    engine::Node& n = parent.AddChild(name);
    n.rect = rect;
    return n.AddComponent<engine::Text>(text, style);
}

engine::Button& Button(engine::Node& parent, const std::string& name, const engine::RectTransform& rect,
                       engine::Color fill, const engine::TextStyle& caption, engine::Text** label) {
    engine::Node& n = Panel(parent, name, rect, fill, kCorner);
    auto& button = n.AddComponent<engine::Button>();
    engine::Text& text = Label(n, "Label", engine::RectTransform::Stretch(24, 0, 24, 0), "", caption);
    if (label)
        *label = &text;
    return button;
}

} // namespace theme
