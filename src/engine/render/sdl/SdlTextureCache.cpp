#include "engine/render/sdl/SdlTextureCache.h"

#include "engine/core/Log.h"

#include <SDL.h>

#include <string>

namespace engine {

static void SetScaleMode(SDL_Texture* t, eFilterMode mode) {
    SDL_SetTextureScaleMode(t, mode == eFilterMode::Point ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
}

SdlTextureCache::~SdlTextureCache() {
    Clear();
}

SDL_Texture* SdlTextureCache::Get(const TexturePtr& texture) {
    if (!texture || texture->IsEmpty())
        return nullptr;
    const bool yuv = texture->Format() == ePixelFormat::I420;
    const std::size_t bytes = yuv ? Texture::I420Bytes(texture->Width(), texture->Height())
                                  : static_cast<std::size_t>(texture->Width()) * texture->Height() * 4;
    if (texture->Pixels().size() != bytes)
        return nullptr;
    Entry& e = m_entries[texture.get()];
    // The address may belong to a newer texture than the one uploaded.
    if (e.sdl && e.owner.lock() != texture) {
        SDL_DestroyTexture(e.sdl);
        e = Entry{};
    }
    e.owner = texture;
    e.lastUsed = m_frame;
    const bool sizeChanged = e.width != texture->Width() || e.height != texture->Height() || e.yuv != yuv;
    if (e.sdl && sizeChanged) {
        SDL_DestroyTexture(e.sdl);
        e.sdl = nullptr;
    }
    if (!e.sdl) {
        // A video's I420 frame goes up as its planes; the renderer converts
        // them while drawing (a shader on GL renderers).
        e.sdl = SDL_CreateTexture(m_renderer, yuv ? SDL_PIXELFORMAT_IYUV : SDL_PIXELFORMAT_RGBA32,
                                  SDL_TEXTUREACCESS_STATIC, texture->Width(), texture->Height());
        if (!e.sdl) {
            if (!m_loggedFailure)
                Log::Error("renderer: cannot create a " + std::to_string(texture->Width()) + "x" +
                           std::to_string(texture->Height()) + " texture: " + SDL_GetError());
            m_loggedFailure = true;
            m_entries.erase(texture.get());
            return nullptr;
        }
        SDL_SetTextureBlendMode(e.sdl, SDL_BLENDMODE_BLEND);
        e.width = texture->Width();
        e.height = texture->Height();
        e.yuv = yuv;
        e.version = 0;
        e.filter = texture->filterMode;
        SetScaleMode(e.sdl, e.filter);
    }
    if (e.version != texture->Version()) {
        if (yuv) {
            const int w = texture->Width();
            const int cw = (w + 1) / 2;
            const std::uint8_t* y = texture->Pixels().data();
            const std::uint8_t* u = y + static_cast<std::size_t>(w) * texture->Height();
            const std::uint8_t* v = u + static_cast<std::size_t>(cw) * ((texture->Height() + 1) / 2);
            SDL_UpdateYUVTexture(e.sdl, nullptr, y, w, u, cw, v, cw);
        } else {
            SDL_UpdateTexture(e.sdl, nullptr, texture->Pixels().data(), texture->Width() * 4);
        }
        e.version = texture->Version();
        ++m_uploads;
    }
    if (e.filter != texture->filterMode) {
        e.filter = texture->filterMode;
        SetScaleMode(e.sdl, e.filter);
    }
    return e.sdl;
}

void SdlTextureCache::Touch(const TexturePtr& texture) {
    if (!texture)
        return;
    if (auto it = m_entries.find(texture.get()); it != m_entries.end() && it->second.owner.lock() == texture)
        it->second.lastUsed = m_frame;
}

void SdlTextureCache::EndFrame() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.owner.expired() || m_frame - it->second.lastUsed > kIdleFrames) {
            SDL_DestroyTexture(it->second.sdl);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    ++m_frame;
}

void SdlTextureCache::Clear() {
    for (auto& [key, e] : m_entries)
        SDL_DestroyTexture(e.sdl);
    m_entries.clear();
}

} // namespace engine
