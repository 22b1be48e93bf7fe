#pragma once
// TextWrap: lays UTF-8 text out into the lines a text box shows.
//
// Explicit line breaks always break. With a width, lines also break where
// the Unicode line-breaking rules (UAX #14, through libunibreak) allow, in
// their strict form: no line starts with small kana, the prolonged sound
// mark or closing punctuation, and none ends with opening punctuation. A
// break after a hyphen is taken only when no other break fits on the line,
// so "Сканирование QR-кода" breaks at the space. Where a paragraph in a
// script without spaces would end on a line of a few characters ("ます",
// "か？"), the last break moves back, to the last comma or full stop when
// the rest then fits, so the line has more. A run
// wider than the whole line is cut between grapheme clusters. Spaces at a
// break are dropped.
//
// With a line limit, lines past it are left out and the last line shown
// ends in "…"; a single-line box ("no wrap") that is too narrow for a line
// cuts it short the same way.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Width in pixels of a run of text, as the font draws it.
using TextMeasure = std::function<int(std::string_view)>;

enum class eTextWrap { Wrap, NoWrap };

struct TextBox {
    int width = 0;    // pixels; <= 0: unbounded
    int maxLines = 0; // <= 0: unbounded
    eTextWrap wrap = eTextWrap::Wrap;
    // The line-breaking rules' language ("ja", "ru", "en", ...); empty: the
    // language of the text's script (LanguageOfScript).
    std::string language;
};

std::vector<std::string> LayOutLines(std::string_view text, const TextBox& box, const TextMeasure& measure);

// Wrapping to `maxWidth` without a line limit; `maxWidth` <= 0: no
// wrapping, lines only end at '\n'.
std::vector<std::string> WrapText(std::string_view text, int maxWidth, const TextMeasure& measure);

// "ja" for text with kana or CJK ideographs, "ru" for Cyrillic, else "en".
std::string LanguageOfScript(std::string_view text);

// The ellipsis a cut line ends in.
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Decodes the code point at `pos` and advances past it. Malformed bytes read
// as U+FFFD, one byte at a time, so a walk always ends.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);

} // namespace engine
