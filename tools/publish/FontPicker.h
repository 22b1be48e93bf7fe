#pragma once
// FontPicker: finds, through fontconfig, an installed sans-serif font that
// has a glyph for every character of a text (Latin, Cyrillic, the Uzbek
// modifier letters, Japanese), and hands it to Cairo as a font face. Texts
// with Japanese characters prefer the Japanese forms of CJK fonts.
//
// Faces are kept for the life of the picker; Face() returns a borrowed one.

#include <map>
#include <string>
#include <string_view>

typedef struct _cairo_font_face cairo_font_face_t;

namespace publish {

enum class eWeight { Regular, Bold };

struct PickedFont {
    cairo_font_face_t* face = nullptr; // borrowed; null when fontconfig has no font at all
    std::string family;
    std::string file;
    bool coversText = false; // false: the best font found still lacks some glyph
};

class FontPicker {
  public:
    FontPicker() = default;
    ~FontPicker();
    FontPicker(const FontPicker&) = delete;
    FontPicker& operator=(const FontPicker&) = delete;

    const PickedFont& Pick(std::string_view text, eWeight weight);

  private:
    std::map<std::string, PickedFont> cache; // by weight and text
};

// The code points of UTF-8 text (invalid bytes are skipped).
std::u32string CodePoints(std::string_view utf8);

} // namespace publish
