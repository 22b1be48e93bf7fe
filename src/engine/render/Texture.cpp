#include "engine/render/Texture.h"

#include <cassert>

namespace engine {

void Texture::Resize(int width, int height) {
    m_width = width > 0 ? width : 0;
    m_height = height > 0 ? height : 0;
    m_rgba.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4, 0);
    ++m_version;
}

void Texture::SetPixels(int width, int height, std::vector<std::uint8_t> rgba) {
    assert(rgba.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 &&
           "SetPixels: the buffer must hold width * height RGBA pixels");
    m_width = width;
    m_height = height;
    m_rgba = std::move(rgba);
    ++m_version;
}

} // namespace engine
