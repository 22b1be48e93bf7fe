#pragma once
// Texture: an RGBA8 image in memory, shared (std::shared_ptr) between the
// records and widgets that show it. Backends upload it when its version
// changes. Pixel rows run top to bottom.

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

enum class eFilterMode { Point, Bilinear };

class Texture {
  public:
    Texture() = default;
    Texture(int width, int height) { Resize(width, height); }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsEmpty() const { return m_width == 0 || m_height == 0; }
    // Clears to transparent black.
    void Resize(int width, int height);
    // Takes `rgba` (width * height * 4 bytes) as the new content.
    void SetPixels(int width, int height, std::vector<std::uint8_t> rgba);
    const std::vector<std::uint8_t>& Pixels() const { return m_rgba; }
    std::vector<std::uint8_t>& MutablePixels() {
        ++m_version;
        return m_rgba;
    }
    void MarkChanged() { ++m_version; }
    std::uint64_t Version() const { return m_version; }

    eFilterMode filterMode = eFilterMode::Bilinear;

  private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_rgba;
    std::uint64_t m_version = 1;
};

using TexturePtr = std::shared_ptr<Texture>;

} // namespace engine
