#pragma once
// Text: a UTF-8 label drawn in its node's rectangle with a font face, size
// (reference pixels), colour, alignment and wrapping.

#include "engine/ui/Graphic.h"

#include <optional>
#include <string>

namespace engine {

class Text : public Graphic {
  public:
    Text() { raycastTarget = false; }
    Text(std::string value, TextStyle s) : text(std::move(value)), style(s) { raycastTarget = false; }

    void SetText(std::string value) { text = std::move(value); }
    const std::string& GetText() const { return text; }

    void Draw(DrawContext& ctx) override;

    // The height (canvas pixels) the text takes laid out whole in a box
    // `width` canvas pixels wide, on this screen; none where the platform
    // draws no text (headless).
    std::optional<float> WholeHeight(float width) const;

    std::string text;
    TextStyle style;
};

} // namespace engine
