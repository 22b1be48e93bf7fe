#pragma once
// WebTextRasteriser: text laid out by the same rules as on the desktop
// (TextWrap: the Unicode line-breaking rules through libunibreak, the
// Japanese rules, the ellipsis of a cut line) and drawn by the browser's
// own fonts on a 2D canvas (WebText.js), into a white RGBA block that the
// web renderer uploads as a texture and tints with the text's colour, as
// SdlTextRenderer does with SDL_ttf's blocks.
//
// The browser's fonts instead of a font file: a font that covers Japanese
// is some 16 MB, the catalogue's texts come from the server (no subset
// made ahead covers them), and every phone has fonts for all four scripts.
// The price: the glyphs are the phone's, so a line is as wide as the
// phone's font makes it (the layout measures with that same font).
//
// A block shows whole lines only, as many as its box is tall (at least
// one), exactly as on the desktop. Main thread only.

#include "engine/render/DrawList.h"
#include "engine/render/sdl/TextWrap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct TextBlock {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // white, straight alpha; empty: nothing to draw
    std::vector<std::string> lines;
};

class WebTextRasteriser {
  public:
    static constexpr int kMaxPixelSize = 512;

    // `boxWidth` x `boxHeight`: the text's box in pixels; `column`: 0 left,
    // 1 centre, 2 right (the alignment's column).
    static TextBlock Rasterise(const std::string& text, eFont font, int pixelSize, int boxWidth,
                               int boxHeight, eTextWrap wrap, int column);

    // The width of one line, as the browser draws it.
    static int Measure(eFont font, int pixelSize, std::string_view text);
};

} // namespace engine
