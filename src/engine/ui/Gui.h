#pragma once
// Gui: the immediate-mode pass. Components draw into it from their GUI step;
// what they draw lies above the canvas, in screen pixels from the top left.

#include "engine/render/DrawList.h"

#include <string>
#include <vector>

namespace engine {

class Gui {
  public:
    void Label(const Rect& pixels, std::string text, const TextStyle& style);
    void Box(const Rect& pixels, Color color);
    void AppendTo(DrawList& list) const;
    const std::vector<DrawCommand>& Commands() const { return m_commands; }

  private:
    std::vector<DrawCommand> m_commands;
};

} // namespace engine
