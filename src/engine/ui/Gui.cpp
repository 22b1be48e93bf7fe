#include "engine/ui/Gui.h"

namespace engine {

void Gui::Label(const Rect& pixels, std::string text, const TextStyle& style) {
    DrawCommand c;
    c.kind = DrawCommand::eKind::Text;
    c.rect = pixels;
    c.text = std::move(text);
    c.style = style;
    c.color = style.color;
    m_commands.push_back(std::move(c));
}

void Gui::Box(const Rect& pixels, Color color) {
    DrawCommand c;
    c.kind = DrawCommand::eKind::FillRect;
    c.rect = pixels;
    c.color = color;
    m_commands.push_back(std::move(c));
}

void Gui::AppendTo(DrawList& list) const {
    list.commands.insert(list.commands.end(), m_commands.begin(), m_commands.end());
}

} // namespace engine
