#pragma once
// SdlTextureCache: the renderer's copies of engine textures. A texture is
// uploaded on first use and again whenever its version changes; an entry
// goes away once its texture is gone, or after it was not drawn for a while.
// Entries hold the texture weakly, so the cache never keeps one alive.

#include "engine/render/Texture.h"

#include <cstdint>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class SdlTextureCache {
  public:
    // Presents an entry survives without being drawn.
    static constexpr std::uint64_t kIdleFrames = 600;

    explicit SdlTextureCache(SDL_Renderer* renderer) : m_renderer(renderer) {}
    ~SdlTextureCache();
    SdlTextureCache(const SdlTextureCache&) = delete;
    SdlTextureCache& operator=(const SdlTextureCache&) = delete;

    // The uploaded copy of `texture`, current and with its filter mode set;
    // null for an empty texture or one the renderer cannot take.
    SDL_Texture* Get(const TexturePtr& texture);
    // Notes that `texture` is still on screen although this frame did not
    // draw it again (only a part of the window was redrawn).
    void Touch(const TexturePtr& texture);
    // Ends a frame: drops entries whose texture is gone or idle.
    void EndFrame();
    // Forgets every upload (after the renderer lost its textures).
    void Clear();

    std::size_t Count() const { return m_entries.size(); }
    std::uint64_t Uploads() const { return m_uploads; }

  private:
    struct Entry {
        std::weak_ptr<Texture> owner;
        SDL_Texture* sdl = nullptr;
        std::uint64_t version = 0;
        int width = 0;
        int height = 0;
        bool yuv = false; // an I420 texture
        eFilterMode filter = eFilterMode::Bilinear;
        std::uint64_t lastUsed = 0;
    };

    SDL_Renderer* m_renderer;
    std::unordered_map<const Texture*, Entry> m_entries;
    std::uint64_t m_frame = 0;
    std::uint64_t m_uploads = 0;
    bool m_loggedFailure = false;
};

} // namespace engine
