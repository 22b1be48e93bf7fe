#include "engine/render/Texture.h"

#include <algorithm>
#include <cassert>

namespace engine {

void Texture::Resize(int width, int height) {
    m_width = width > 0 ? width : 0;
    m_height = height > 0 ? height : 0;
    m_rgba.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4, 0);
    m_format = ePixelFormat::Rgba;
    ++m_version;
}

void Texture::SetPixels(int width, int height, std::vector<std::uint8_t> rgba) {
    assert(rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 &&
           "SetPixels: the buffer must hold width * height RGBA pixels");
    m_width = width;
    m_height = height;
    m_rgba = std::move(rgba);
    m_format = ePixelFormat::Rgba;
    ++m_version;
}

std::size_t Texture::I420Bytes(int width, int height) {
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

void Texture::SetI420(int width, int height, std::vector<std::uint8_t> planes) {
    assert(planes.size() == I420Bytes(width, height) && "SetI420: the buffer must hold the three planes");
    m_width = width;
    m_height = height;
    m_rgba = std::move(planes);
    m_format = ePixelFormat::I420;
    ++m_version;
}

std::vector<std::uint8_t> Texture::RgbaPixels() const {
    if (m_format == ePixelFormat::Rgba)
        return m_rgba;
    const std::size_t w = static_cast<std::size_t>(m_width), h = static_cast<std::size_t>(m_height);
    const std::size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const std::uint8_t* yPlane = m_rgba.data();
    const std::uint8_t* uPlane = yPlane + w * h;
    const std::uint8_t* vPlane = uPlane + cw * ch;
    // Limited range: Y 16..235, U and V 16..240 around 128.
    const bool hd = m_height > 576;
    const double kr = hd ? 0.2126 : 0.299, kb = hd ? 0.0722 : 0.114, kg = 1.0 - kr - kb;
    std::vector<std::uint8_t> out(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const double luma = (yPlane[y * w + x] - 16) * (255.0 / 219.0);
            const double u = (uPlane[(y / 2) * cw + x / 2] - 128) * (255.0 / 224.0);
            const double v = (vPlane[(y / 2) * cw + x / 2] - 128) * (255.0 / 224.0);
            const double r = luma + 2 * (1 - kr) * v;
            const double b = luma + 2 * (1 - kb) * u;
            const double g = (luma - kr * r - kb * b) / kg;
            std::uint8_t* p = &out[(y * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::clamp(r + 0.5, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(g + 0.5, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(b + 0.5, 0.0, 255.0));
            p[3] = 255;
        }
    return out;
}

} // namespace engine
