#pragma once
// SdlTextRenderer: draws DrawList text with the platform's fonts (SDL_ttf
// on the desktop, the browser's on the page: SdlTextFace). A text is laid out
// (wrapped to its box when asked), rasterised once in white and kept as a
// texture; drawing tints it with the command's colour, so a steady UI, and
// one that only fades or recolours its text, rasterises nothing per frame.
// Rasterised texts are kept in a least-recently-used cache bounded by count
// and by pixels. With BC_TEXT_LAYOUT_LOG=1 in the environment, each text
// laid out on several lines, or cut short on its one line, is logged, a
// line each ("text line 2/3: ...").
//
// A text shows whole lines only, as many as its box is tall (at least one);
// the last line shown of a text that goes on ends in "…", as does a line of
// an unwrapped text wider than its box (see TextWrap.h).
//
// A text is drawn with the face its style names, unless that face lacks a
// glyph of it: then with the first of the faces of the same weight, then
// the others, that has them all (Bold falls back to Japanese Bold).

#include "engine/core/Math.h"
#include "engine/render/DrawList.h"
#include "engine/render/sdl/TextWrap.h"

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;

namespace engine {

class SdlFontLibrary;

class SdlTextRenderer {
  public:
    static constexpr std::size_t kMaxEntries = 512;
    static constexpr std::size_t kMaxPixels = std::size_t{16} << 20; // 64 MB of RGBA

    SdlTextRenderer(SDL_Renderer* renderer, SdlFontLibrary& fonts);
    ~SdlTextRenderer();
    SdlTextRenderer(const SdlTextRenderer&) = delete;
    SdlTextRenderer& operator=(const SdlTextRenderer&) = delete;

    // Draws `text` inside `rect` (screen pixels), aligned and wrapped as
    // `style` says, in `style.color`. Respects the renderer's clip.
    void Draw(const Rect& rect, const std::string& text, const TextStyle& style);
    // The pixels Draw covers for the same text (its clip aside); false when
    // it draws nothing. Lays the text out and rasterises it if not cached.
    bool Extent(const Rect& rect, const std::string& text, const TextStyle& style, SDL_Rect& out);
    // The height of `text` laid out whole in a box `width` pixels wide: a
    // box that tall shows all its lines. 0 for an empty text; none when
    // the font cannot be had.
    std::optional<float> WholeHeight(const std::string& text, const TextStyle& style, float width);

    // The face `text` is drawn with when `chosen` is asked for.
    eFont FaceFor(eFont chosen, int pixelSize, std::string_view text);

    // Forgets every rasterised text (after the renderer lost its textures).
    void Clear();

    std::size_t CachedCount() const { return m_entries.size(); }
    // Texts rasterised so far (cache misses).
    std::uint64_t Rasterised() const { return m_rasterised; }

  private:
    struct Entry {
        std::string key;
        SDL_Texture* texture = nullptr; // null: nothing to draw (blank text)
        int width = 0;
        int height = 0;
    };
    struct Box {
        int width = 0;  // pixels
        int height = 0; // pixels
        eTextWrap wrap = eTextWrap::Wrap;
    };
    // The cached text for the command and where Draw puts it; null when it draws nothing.
    const Entry* Place(const Rect& rect, const std::string& text, const TextStyle& style, SDL_Rect& dst);
    const Entry* Lookup(const std::string& text, eFont font, int pixelSize, const Box& box, int column);
    Entry Rasterise(const std::string& text, eFont font, int pixelSize, const Box& box, int column);
    void Evict();

    SDL_Renderer* m_renderer;
    SdlFontLibrary& m_fonts;
    int m_maxTextureWidth = 0; // 0: no limit
    int m_maxTextureHeight = 0;
    std::list<Entry> m_lru; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_entries;
    std::size_t m_pixels = 0;
    std::uint64_t m_rasterised = 0;
    bool m_loggedFailure = false;
};

} // namespace engine
