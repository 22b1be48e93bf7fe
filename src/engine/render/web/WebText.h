#pragma once
// The C functions between WebTextRasteriser.cpp and WebText.js: text
// measured and drawn by the browser's own fonts on a 2D canvas.
//
// `font`: an eFont as a number (0 Regular, 1 Bold, 2 Japanese, 3 Japanese
// Bold); `pixelSize`: the font's size in pixels.

#include <cstdint>

extern "C" {
// The width in pixels of one line of UTF-8 text.
int bc_text_measure(int font, int pixelSize, const char* text);
// The font's ascent + descent (the height of one line) and its line
// skip, in pixels, written to the two ints.
void bc_text_metrics(int font, int pixelSize, int* height, int* lineSkip);
// Draws `lines` ('\n'-separated) in white, one every `lineSkip` pixels,
// aligned in a `width` x `height` block by `column` (0 left, 1 centre,
// 2 right), and copies the block's RGBA pixels (straight alpha) to `out`
// (width * height * 4 bytes). 0 when the canvas could not be made.
int bc_text_raster(int font, int pixelSize, const char* lines, int width, int height, int lineSkip,
                   int column, std::uint8_t* out);
}
