// The desktop's text faces: SDL_ttf fonts from the font library.

#include "engine/render/sdl/SdlTextFace.h"

#include "engine/render/sdl/SdlFontLibrary.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

namespace engine {

namespace {

class TtfFace final : public SdlTextFace {
  public:
    explicit TtfFace(TTF_Font* font) : m_font(font) {}

    int Width(std::string_view line) const override {
        if (line.empty())
            return 0;
        const std::string str(line);
        int w = 0;
        int h = 0;
        return TTF_SizeUTF8(m_font, str.c_str(), &w, &h) == 0 ? w : 0;
    }

    int Height() const override { return TTF_FontHeight(m_font); }
    int LineSkip() const override { return std::max(1, TTF_FontLineSkip(m_font)); }

    SDL_Surface* Render(const std::string& line, int) const override {
        if (line.empty())
            return nullptr;
        SDL_Surface* s = TTF_RenderUTF8_Blended(m_font, line.c_str(), SDL_Color{255, 255, 255, 255});
        if (s && s->format->format != SDL_PIXELFORMAT_ARGB8888) {
            SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(s);
            s = converted;
        }
        return s;
    }

  private:
    TTF_Font* m_font; // owned by the font library, open at least until the next Get
};

} // namespace

std::unique_ptr<SdlTextFace> SdlTextFace::Open(SdlFontLibrary& fonts, eFont face, int pixelSize) {
    TTF_Font* font = fonts.Get(face, pixelSize);
    if (!font)
        return nullptr;
    return std::make_unique<TtfFace>(font);
}

} // namespace engine
