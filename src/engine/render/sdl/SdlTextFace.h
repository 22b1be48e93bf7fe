#pragma once
// SdlTextFace: one face at one pixel size as this platform's fonts measure
// and draw it: SDL_ttf on the desktop (SdlTextFace.cpp beside this file),
// the browser's fonts on a 2D canvas on the page (render/web/SdlTextFace.cpp).
// SdlTextRenderer lays its lines out, caches and composes them through it,
// so that code is the same on both. Main thread only.

#include "engine/render/DrawList.h"

#include <memory>
#include <string>
#include <string_view>

struct SDL_Surface;

namespace engine {

class SdlFontLibrary;

class SdlTextFace {
  public:
    // Null when the platform cannot give `face` at `pixelSize`.
    static std::unique_ptr<SdlTextFace> Open(SdlFontLibrary& fonts, eFont face, int pixelSize);
    virtual ~SdlTextFace() = default;

    // The advance of `line` drawn on one line, in pixels (0 when it cannot be measured).
    virtual int Width(std::string_view line) const = 0;
    // The height of one line, and the distance from a line's top to the next's.
    virtual int Height() const = 0;
    virtual int LineSkip() const = 0;
    // `line` in white, its coverage in the alpha of an ARGB8888 surface the
    // caller frees. Null for an empty line, or one the platform cannot draw
    // (the page does not draw a line wider than `maxWidth`, when that is not 0).
    virtual SDL_Surface* Render(const std::string& line, int maxWidth) const = 0;
};

} // namespace engine
