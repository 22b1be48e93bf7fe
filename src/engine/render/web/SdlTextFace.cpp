// The page's text faces: the browser's fonts, named by the font library's
// CSS families, measuring and drawing each line on a 2D canvas
// (library_text.js) instead of SDL_ttf.

#include "engine/render/sdl/SdlTextFace.h"

#include "engine/render/sdl/SdlFontLibrary.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <vector>

extern "C" {
void bc_text_metrics(const char* font, int* out);
int bc_text_width(const char* font, const char* text, int length);
void bc_text_draw(const char* font, const char* text, int length, int width, int height, int ascent,
                  unsigned char* alpha);
}

namespace engine {

namespace {

// The CSS font of a face at a pixel size.
std::string CssFont(const SdlFontLibrary& fonts, eFont face, int pixelSize) {
    const bool bold = face == eFont::Bold || face == eFont::JapaneseBold;
    return std::string(bold ? "bold " : "") + std::to_string(pixelSize) + "px " + fonts.Face(face).family;
}

class CanvasFace final : public SdlTextFace {
  public:
    explicit CanvasFace(std::string font) : m_font(std::move(font)) {
        int metrics[2] = {0, 0}; // ascent, descent
        bc_text_metrics(m_font.c_str(), metrics);
        m_ascent = metrics[0];
        m_height = std::max(1, metrics[0] + metrics[1]);
    }

    int Width(std::string_view line) const override {
        if (line.empty())
            return 0;
        return bc_text_width(m_font.c_str(), line.data(), static_cast<int>(line.size()));
    }

    int Height() const override { return m_height; }
    int LineSkip() const override { return m_height; }

    SDL_Surface* Render(const std::string& line, int maxWidth) const override {
        const int w = line.empty() ? 0 : Width(line) + 1; // the last glyph may overhang its advance
        if (w <= 0 || (maxWidth > 0 && w > maxWidth))
            return nullptr;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, m_height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s)
            return nullptr;
        std::vector<unsigned char> coverage(static_cast<std::size_t>(w) * static_cast<std::size_t>(m_height),
                                            0);
        bc_text_draw(m_font.c_str(), line.data(), static_cast<int>(line.size()), w, m_height, m_ascent,
                     coverage.data());
        SDL_LockSurface(s);
        for (int row = 0; row < m_height; ++row) {
            auto* dst = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + row * s->pitch);
            const unsigned char* src = coverage.data() + static_cast<std::size_t>(row) * w;
            for (int col = 0; col < w; ++col)
                dst[col] = (Uint32{src[col]} << 24) | 0x00FFFFFFu;
        }
        SDL_UnlockSurface(s);
        return s;
    }

  private:
    std::string m_font;
    int m_ascent = 0;
    int m_height = 1;
};

} // namespace

std::unique_ptr<SdlTextFace> SdlTextFace::Open(SdlFontLibrary& fonts, eFont face, int pixelSize) {
    return std::make_unique<CanvasFace>(CssFont(fonts, face, pixelSize));
}

} // namespace engine
