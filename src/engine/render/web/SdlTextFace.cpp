// The page's text faces: the browser's fonts, named by the font library's
// CSS families, measuring and drawing each line on a 2D canvas
// (library_text.js) instead of SDL_ttf.
//
// Asking the browser is the costly part of text on the page, so each CSS
// font's metrics are asked for once, and each width of a run of text once
// while it is in the font's table of widths (the layout measures a line
// while it breaks the text, and again when it draws it).

#include "engine/render/sdl/SdlTextFace.h"

#include "engine/render/sdl/SdlFontLibrary.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>

extern "C" {
void bc_text_metrics(const char* font, int* out);
int bc_text_width(const char* font, const char* text, int length);
void bc_text_draw(const char* font, const char* text, int length, int width, int height, int ascent,
                  void* pixels, int pitch);
}

namespace engine {

namespace {

// The CSS font of a face at a pixel size.
std::string CssFont(const SdlFontLibrary& fonts, eFont face, int pixelSize) {
    const bool bold = face == eFont::Bold || face == eFont::JapaneseBold;
    return std::string(bold ? "bold " : "") + std::to_string(pixelSize) + "px " + fonts.Face(face).family;
}

// What the page knows of one CSS font: its metrics and the widths measured
// with it. Main thread only, as the text renderer is.
struct FontInfo {
    int ascent = 0;
    int height = 1;
    std::unordered_map<std::string, int> widths;
};

// A screen's texts measure a few thousand runs; past this many the table
// starts anew rather than grow without end.
constexpr std::size_t kMaxWidths = 8192;

FontInfo& InfoFor(const std::string& font) {
    static std::unordered_map<std::string, FontInfo> fonts;
    auto [it, added] = fonts.try_emplace(font);
    if (added) {
        int metrics[2] = {0, 0}; // ascent, descent
        bc_text_metrics(font.c_str(), metrics);
        it->second.ascent = metrics[0];
        it->second.height = std::max(1, metrics[0] + metrics[1]);
    }
    return it->second;
}

class CanvasFace final : public SdlTextFace {
  public:
    explicit CanvasFace(std::string font) : m_font(std::move(font)), m_info(InfoFor(m_font)) {}

    int Width(std::string_view line) const override {
        if (line.empty())
            return 0;
        std::string key(line);
        if (auto it = m_info.widths.find(key); it != m_info.widths.end())
            return it->second;
        const int width = bc_text_width(m_font.c_str(), line.data(), static_cast<int>(line.size()));
        if (m_info.widths.size() >= kMaxWidths)
            m_info.widths.clear();
        m_info.widths.emplace(std::move(key), width);
        return width;
    }

    int Height() const override { return m_info.height; }
    int LineSkip() const override { return m_info.height; }

    SDL_Surface* Render(const std::string& line, int maxWidth) const override {
        const int w = line.empty() ? 0 : Width(line) + 1; // the last glyph may overhang its advance
        if (w <= 0 || (maxWidth > 0 && w > maxWidth))
            return nullptr;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, m_info.height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s)
            return nullptr;
        SDL_LockSurface(s);
        bc_text_draw(m_font.c_str(), line.data(), static_cast<int>(line.size()), w, m_info.height,
                     m_info.ascent, s->pixels, s->pitch);
        // The page wrote RGBA bytes; the line is white, its coverage the
        // alpha, as the desktop's faces give it (ARGB8888).
        for (int row = 0; row < s->h; ++row) {
            auto* px = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + row * s->pitch);
            for (int col = 0; col < s->w; ++col)
                px[col] = (px[col] & 0xFF000000u) | 0x00FFFFFFu;
        }
        SDL_UnlockSurface(s);
        return s;
    }

  private:
    std::string m_font;
    FontInfo& m_info;
};

} // namespace

std::unique_ptr<SdlTextFace> SdlTextFace::Open(SdlFontLibrary& fonts, eFont face, int pixelSize) {
    return std::make_unique<CanvasFace>(CssFont(fonts, face, pixelSize));
}

} // namespace engine
