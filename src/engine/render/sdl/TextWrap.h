#pragma once
// TextWrap: splits UTF-8 text into the lines a text box shows. Explicit line
// breaks always break; with a width, lines also break after spaces, and
// between CJK characters (which carry no spaces), keeping closing
// punctuation with the character before it. A word wider than the whole line
// is broken between code points. Lines also break after the hyphen of a
// compound word. Spaces at a break are dropped.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Width in pixels of a run of text, as the font draws it.
using TextMeasure = std::function<int(std::string_view)>;

// `maxWidth` <= 0: no wrapping, lines only end at '\n'.
std::vector<std::string> WrapText(std::string_view text, int maxWidth, const TextMeasure& measure);

// Decodes the code point at `pos` and advances past it. Malformed bytes read
// as U+FFFD, one byte at a time, so a walk always ends.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);

} // namespace engine
