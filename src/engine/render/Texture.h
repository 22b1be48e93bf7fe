#pragma once
// Texture: an image in memory, shared (std::shared_ptr) between the records
// and widgets that show it. Backends upload it when its version changes.
// Pixel rows run top to bottom.
//
// Its pixels are RGBA8, or, for a video's frames as the decoder gives them,
// I420: three planes one after another, Y (width x height), then U and V
// (each (width + 1) / 2 x (height + 1) / 2), rows without padding, limited
// range, BT.601 up to 576 rows and BT.709 above (as the renderer converts
// them). RgbaPixels() gives either as RGBA.

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

enum class eFilterMode { Point, Bilinear };
enum class ePixelFormat { Rgba, I420 };

class Texture {
  public:
    Texture() = default;
    Texture(int width, int height) { Resize(width, height); }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsEmpty() const { return m_width == 0 || m_height == 0; }
    ePixelFormat Format() const { return m_format; }
    // Clears to transparent black (RGBA).
    void Resize(int width, int height);
    // Takes `rgba` (width * height * 4 bytes) as the new content.
    void SetPixels(int width, int height, std::vector<std::uint8_t> rgba);
    // Takes `planes` (I420Bytes(width, height) bytes) as the new content.
    void SetI420(int width, int height, std::vector<std::uint8_t> planes);
    static std::size_t I420Bytes(int width, int height);
    // The content in its own format (see above).
    const std::vector<std::uint8_t>& Pixels() const { return m_rgba; }
    // The content as RGBA (converted when it is I420, opaque).
    std::vector<std::uint8_t> RgbaPixels() const;
    std::vector<std::uint8_t>& MutablePixels() {
        ++m_version;
        return m_rgba;
    }
    void MarkChanged() { ++m_version; }
    std::uint64_t Version() const { return m_version; }

    eFilterMode filterMode = eFilterMode::Bilinear;

    // The whole pixels a renderer that scales on the CPU last drew this
    // texture at, where it would rather be given pixels of that size (a
    // video frame that the decoder's side can scale for less); 0 x 0 when no
    // renderer asked.
    void SetWantedSize(int width, int height) { m_wantedWidth = width, m_wantedHeight = height; }
    int WantedWidth() const { return m_wantedWidth; }
    int WantedHeight() const { return m_wantedHeight; }

  private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_rgba; // the pixels, in m_format
    ePixelFormat m_format = ePixelFormat::Rgba;
    std::uint64_t m_version = 1;
    int m_wantedWidth = 0;
    int m_wantedHeight = 0;
};

using TexturePtr = std::shared_ptr<Texture>;

} // namespace engine
