#pragma once
// SdlFontLibrary: the font faces behind eFont, found through fontconfig by
// family and style, and their SDL_ttf fonts opened per pixel size.
//
//   eFont::Regular   "DejaVu Sans", regular
//   eFont::Bold      "DejaVu Sans", bold
//   eFont::Japanese      "Noto Sans CJK JP", regular (a face inside a .ttc)
//   eFont::JapaneseBold  "Noto Sans CJK JP", bold
//
// A family that is not installed falls back to fontconfig's best match (for
// Japanese, one that covers the language), logged once when the library
// resolves its faces. Fonts stay open for the most recently used sizes only.
// Needs TTF_Init; main thread only.

#include "engine/render/DrawList.h"

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>

typedef struct _TTF_Font TTF_Font;
typedef struct _FcConfig FcConfig;

namespace engine {

struct FontFace {
    std::string family;          // as asked for
    std::string file;            // empty: no font found at all
    int index = 0;               // face inside a collection file
    bool synthesizeBold = false; // a bold face was asked for and only a lighter one exists
    bool exactMatch = false;     // the file carries the asked-for family
};

class SdlFontLibrary {
  public:
    static constexpr int kMaxPixelSize = 512;
    static constexpr std::size_t kMaxOpenFonts = 24;

    // Starts the font rasteriser before a window's first library (false,
    // with the reason in `error`, when it cannot), and ends it after the last.
    static bool Startup(std::string& error);
    static void Shutdown();

    // `config`: the fontconfig configuration to search; null for the
    // system's. Not owned; it must outlive the library's construction.
    explicit SdlFontLibrary(FcConfig* config = nullptr);
    ~SdlFontLibrary();
    SdlFontLibrary(const SdlFontLibrary&) = delete;
    SdlFontLibrary& operator=(const SdlFontLibrary&) = delete;

    const FontFace& Face(eFont font) const { return m_faces[Slot(font)]; }

    // The face at `pixelSize` (clamped to 1..kMaxPixelSize), opened on first
    // use. Null when the face has no file or the file does not open.
    TTF_Font* Get(eFont font, int pixelSize);

    // Whether the face has a glyph for every character of `text`.
    bool ProvidesAll(eFont font, int pixelSize, std::string_view text);

    std::size_t OpenFontCount() const { return m_open.size(); }

  private:
    static std::size_t Slot(eFont font) { return static_cast<std::size_t>(font); }

    struct OpenFont {
        eFont font;
        int size;
        TTF_Font* ttf;
    };

    std::array<FontFace, kFontCount> m_faces;
    std::array<bool, kFontCount> m_openFailed{};
    std::list<OpenFont> m_open; // most recently used first
};

} // namespace engine
