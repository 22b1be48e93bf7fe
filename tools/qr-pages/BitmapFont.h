#pragma once
// BitmapFont: a small 5 x 7 pixel font for the captions of printable pages,
// drawn straight into RGBA pixels at a whole-number scale. It covers the
// letters, digits and the punctuation of book titles and file names; any
// other character (and each UTF-8 sequence) is drawn as an empty box.

#include "engine/render/Texture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qrpages {

struct Rgba {
    std::uint8_t r, g, b, a;
};

class BitmapFont {
  public:
    static constexpr int kGlyphWidth = 5;
    static constexpr int kGlyphHeight = 7;
    static constexpr int kAdvance = 6;     // glyph and one column of space
    static constexpr int kLineHeight = 10; // glyph and three rows of space

    // Width in pixels of `text` drawn at `scale` (no trailing space).
    static int TextWidth(std::string_view text, int scale);
    // Draws `text` with its top left corner at (x, y); pixels outside the
    // picture are cut off.
    static void Draw(engine::Texture& picture, int x, int y, std::string_view text, int scale, Rgba color);
    // Splits `text` at spaces into lines no wider than `width` pixels at
    // `scale`; a word wider than that is cut at the width.
    static std::vector<std::string> Wrap(std::string_view text, int scale, int width);
};

} // namespace qrpages
