// The text renderer's layout, cache and composition, the same on the
// desktop and the page; each measures and draws a line with its own fonts
// (SdlTextFace).

#include "engine/render/sdl/SdlTextRenderer.h"

#include "engine/core/Log.h"
#include "engine/render/sdl/SdlFontLibrary.h"
#include "engine/render/sdl/SdlTextFace.h"
#include "engine/render/sdl/TextWrap.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace engine {

namespace {

Uint8 Byte(float v) {
    return static_cast<Uint8>(std::lround(Clamp01(v) * 255.0f));
}

// Copies the coverage of a white line into the white block: lines may
// overlap by a row or two where the font's line skip is tight, so keep the
// stronger coverage instead of overwriting.
void Composite(SDL_Surface* line, SDL_Surface* block, int x, int y) {
    SDL_LockSurface(line);
    SDL_LockSurface(block);
    for (int row = 0; row < line->h; ++row) {
        const int by = y + row;
        if (by < 0 || by >= block->h)
            continue;
        const auto* src =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(line->pixels) + row * line->pitch);
        auto* dst = reinterpret_cast<Uint32*>(static_cast<Uint8*>(block->pixels) + by * block->pitch);
        for (int col = 0; col < line->w; ++col) {
            const int bx = x + col;
            if (bx < 0 || bx >= block->w)
                continue;
            const Uint32 a = src[col] >> 24;
            if (a > (dst[bx] >> 24))
                dst[bx] = (a << 24) | 0x00FFFFFFu;
        }
    }
    SDL_UnlockSurface(block);
    SDL_UnlockSurface(line);
}

// BC_TEXT_LAYOUT_LOG=1: every text laid out on more than one line is
// logged line by line (end-to-end tests read where lines break).
bool LogsLayout() {
    static const bool on = [] {
        const char* v = std::getenv("BC_TEXT_LAYOUT_LOG");
        return v && *v && std::string_view(v) != "0";
    }();
    return on;
}

} // namespace

SdlTextRenderer::SdlTextRenderer(SDL_Renderer* renderer, SdlFontLibrary& fonts)
    : m_renderer(renderer), m_fonts(fonts) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        m_maxTextureWidth = info.max_texture_width;
        m_maxTextureHeight = info.max_texture_height;
    }
}

SdlTextRenderer::~SdlTextRenderer() {
    Clear();
}

void SdlTextRenderer::Clear() {
    for (auto& e : m_lru)
        if (e.texture)
            SDL_DestroyTexture(e.texture);
    m_lru.clear();
    m_entries.clear();
    m_pixels = 0;
}

eFont SdlTextRenderer::FaceFor(eFont chosen, int pixelSize, std::string_view text) {
    if (m_fonts.ProvidesAll(chosen, pixelSize, text))
        return chosen;
    // The same weight first, so bold text stays bold in another script.
    const bool bold = chosen == eFont::Bold || chosen == eFont::JapaneseBold;
    const eFont order[] = {bold ? eFont::JapaneseBold : eFont::Japanese, bold ? eFont::Bold : eFont::Regular,
                           bold ? eFont::Japanese : eFont::JapaneseBold, bold ? eFont::Regular : eFont::Bold};
    for (eFont other : order)
        if (other != chosen && m_fonts.ProvidesAll(other, pixelSize, text))
            return other;
    return chosen;
}

void SdlTextRenderer::Draw(const Rect& rect, const std::string& text, const TextStyle& style) {
    if (style.color.a <= 0.0f)
        return;
    SDL_Rect dst;
    const Entry* e = Place(rect, text, style, dst);
    if (!e)
        return;
    SDL_SetTextureColorMod(e->texture, Byte(style.color.r), Byte(style.color.g), Byte(style.color.b));
    SDL_SetTextureAlphaMod(e->texture, Byte(style.color.a));
    SDL_RenderCopy(m_renderer, e->texture, nullptr, &dst);
}

bool SdlTextRenderer::Extent(const Rect& rect, const std::string& text, const TextStyle& style,
                             SDL_Rect& out) {
    return Place(rect, text, style, out) != nullptr;
}

std::optional<float> SdlTextRenderer::WholeHeight(const std::string& text, const TextStyle& style,
                                                  float width) {
    if (text.empty())
        return 0.0f;
    const int pixelSize = std::min(static_cast<int>(std::lround(style.size)), SdlFontLibrary::kMaxPixelSize);
    if (pixelSize < 1)
        return 0.0f;
    const auto face = SdlTextFace::Open(m_fonts, FaceFor(style.font, pixelSize, text), pixelSize);
    if (!face)
        return std::nullopt;
    const auto measure = [&face](std::string_view s) { return face->Width(s); };
    // Laid out as Rasterise lays it out, without a line limit.
    TextBox layout;
    layout.width = std::max(1, static_cast<int>(std::floor(width)));
    layout.wrap = style.wrap ? eTextWrap::Wrap : eTextWrap::NoWrap;
    const std::size_t lines = std::max<std::size_t>(1, LayOutLines(text, layout, measure).size());
    return static_cast<float>(static_cast<int>(lines - 1) * face->LineSkip() + face->Height());
}

const SdlTextRenderer::Entry* SdlTextRenderer::Place(const Rect& rect, const std::string& text,
                                                     const TextStyle& style, SDL_Rect& dst) {
    if (text.empty())
        return nullptr;
    const int pixelSize = std::min(static_cast<int>(std::lround(style.size)), SdlFontLibrary::kMaxPixelSize);
    if (pixelSize < 1)
        return nullptr;
    const int cell = static_cast<int>(style.align);
    const int column = cell % 3; // left, centre, right
    const int row = cell / 3;    // upper, middle, lower
    Box box;
    box.width = std::max(1, static_cast<int>(std::floor(rect.w)));
    box.height = std::max(0, static_cast<int>(std::floor(rect.h + 0.5f)));
    box.wrap = style.wrap ? eTextWrap::Wrap : eTextWrap::NoWrap;
    const Entry* e = Lookup(text, style.font, pixelSize, box, column);
    if (!e || !e->texture)
        return nullptr;

    const float kAlign[3] = {0.0f, 0.5f, 1.0f};
    dst.x = static_cast<int>(std::lround(rect.x + (rect.w - static_cast<float>(e->width)) * kAlign[column]));
    dst.y = static_cast<int>(std::lround(rect.y + (rect.h - static_cast<float>(e->height)) * kAlign[row]));
    dst.w = e->width;
    dst.h = e->height;
    return e;
}

const SdlTextRenderer::Entry* SdlTextRenderer::Lookup(const std::string& text, eFont font, int pixelSize,
                                                      const Box& box, int column) {
    std::string key = std::to_string(static_cast<int>(font)) + ':' + std::to_string(pixelSize) + ':' +
                      std::to_string(box.width) + 'x' + std::to_string(box.height) +
                      (box.wrap == eTextWrap::Wrap ? 'w' : 'n') + ':' + std::to_string(column) + ':' + text;
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        m_lru.splice(m_lru.begin(), m_lru, it->second);
        return &*it->second;
    }
    Entry e = Rasterise(text, font, pixelSize, box, column);
    e.key = std::move(key);
    m_pixels += static_cast<std::size_t>(e.width) * static_cast<std::size_t>(e.height);
    m_lru.push_front(std::move(e));
    m_entries.emplace(m_lru.front().key, m_lru.begin());
    Evict();
    return &m_lru.front();
}

void SdlTextRenderer::Evict() {
    // The newest entry stays even when it alone exceeds the budget.
    while (m_lru.size() > 1 && (m_lru.size() > kMaxEntries || m_pixels > kMaxPixels)) {
        Entry& old = m_lru.back();
        m_pixels -= static_cast<std::size_t>(old.width) * static_cast<std::size_t>(old.height);
        if (old.texture)
            SDL_DestroyTexture(old.texture);
        m_entries.erase(old.key);
        m_lru.pop_back();
    }
}

SdlTextRenderer::Entry SdlTextRenderer::Rasterise(const std::string& text, eFont chosen, int pixelSize,
                                                  const Box& box, int column) {
    ++m_rasterised;
    Entry out;
    const auto face = SdlTextFace::Open(m_fonts, FaceFor(chosen, pixelSize, text), pixelSize);
    if (!face)
        return out;

    const auto measure = [&face](std::string_view s) { return face->Width(s); };
    // Whole lines only: as many as the box is tall, at least one.
    const int lineSkip = face->LineSkip();
    const int fontHeight = face->Height();
    TextBox layout;
    layout.width = box.width;
    layout.wrap = box.wrap;
    layout.maxLines = box.height > fontHeight ? 1 + (box.height - fontHeight) / lineSkip : 1;
    const std::vector<std::string> lines = LayOutLines(text, layout, measure);
    // Laid out on several lines, or cut short on its one line.
    if (LogsLayout() && (lines.size() > 1 || (lines.size() == 1 && lines[0].ends_with(kEllipsis))))
        for (std::size_t i = 0; i < lines.size(); ++i)
            Log::Info("text line " + std::to_string(i + 1) + "/" + std::to_string(lines.size()) + ": " +
                      lines[i]);

    std::vector<SDL_Surface*> rendered;
    int width = 0;
    for (const std::string& line : lines) {
        SDL_Surface* s = face->Render(line, m_maxTextureWidth);
        rendered.push_back(s);
        if (s)
            width = std::max(width, s->w);
    }
    const int height = static_cast<int>(lines.size() - 1) * lineSkip + fontHeight;

    const bool tooLarge = (m_maxTextureWidth > 0 && width > m_maxTextureWidth) ||
                          (m_maxTextureHeight > 0 && height > m_maxTextureHeight);
    SDL_Surface* block = nullptr;
    if (width > 0 && height > 0 && !tooLarge)
        block = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (block) {
        SDL_FillRect(block, nullptr, 0x00FFFFFFu);
        const int kAlign[3] = {0, 1, 2};
        for (std::size_t i = 0; i < rendered.size(); ++i) {
            if (!rendered[i])
                continue;
            const int x = (width - rendered[i]->w) * kAlign[column] / 2;
            Composite(rendered[i], block, x, static_cast<int>(i) * lineSkip);
        }
        out.texture = SDL_CreateTextureFromSurface(m_renderer, block);
        SDL_FreeSurface(block);
        if (out.texture) {
            SDL_SetTextureBlendMode(out.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(out.texture, SDL_ScaleModeLinear);
            out.width = width;
            out.height = height;
        }
    }
    if (width > 0 && !out.texture && !m_loggedFailure) {
        m_loggedFailure = true;
        Log::Error("text: cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                   " texture for a text: " + SDL_GetError());
    }
    for (SDL_Surface* s : rendered)
        SDL_FreeSurface(s);
    return out;
}

} // namespace engine
