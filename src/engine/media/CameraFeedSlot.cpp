// The parts of CameraFeed that every platform's feed shares: the size a
// picture is delivered at, and the producers' side of the newest-frame slot
// (a pushed picture, a pushed repeat, a copied frame). The pipelines that
// fill the slot and the frame step that empties it are each platform's own
// (CameraFeed.cpp, web/CameraFeed.cpp).

#include "engine/media/CameraFeed.h"

#include "engine/core/FrameWake.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

std::pair<int, int> CameraFeed::ScaledSize(int width, int height, int requestedWidth, int requestedHeight) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    const double longSide = std::max(requestedWidth, requestedHeight);
    const double shortSide = std::min(requestedWidth, requestedHeight);
    if (shortSide <= 0)
        return {width, height};
    const double scale =
        std::min({1.0, longSide / std::max(width, height), shortSide / std::min(width, height)});
    if (scale >= 1.0)
        return {width, height};
    // Even sides: most converters and encoders want them.
    const auto side = [scale](int v) {
        return std::max(2, static_cast<int>(std::lround(v * scale / 2.0)) * 2);
    };
    return {side(width), side(height)};
}

bool CameraFeed::PushFrame(int width, int height, std::vector<std::uint8_t> rgba) {
    if (m_source.kind != eCameraSourceKind::Pushed)
        return false;
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return false;
    {
        std::lock_guard lock(m_slotMutex);
        if (!m_accepting.load())
            return false;
        m_slot.width = width;
        m_slot.height = height;
        m_slot.rgba = std::move(rgba);
        ++m_slot.sequence;
    }
    FrameWake::Post();
    return true;
}

bool CameraFeed::PushSameFrame() {
    if (m_source.kind != eCameraSourceKind::Pushed)
        return false;
    std::lock_guard lock(m_slotMutex);
    if (!m_accepting.load() || m_slot.sequence == 0)
        return false;
    ++m_slot.repeats;
    return true;
}

void CameraFeed::Deliver(int width, int height, const std::uint8_t* rows, int stride) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    {
        std::lock_guard lock(m_slotMutex);
        if (!m_accepting.load())
            return;
        m_slot.rgba.resize(rowBytes * static_cast<std::size_t>(height));
        if (static_cast<std::size_t>(stride) == rowBytes) {
            std::memcpy(m_slot.rgba.data(), rows, rowBytes * static_cast<std::size_t>(height));
        } else {
            for (int y = 0; y < height; ++y)
                std::memcpy(m_slot.rgba.data() + rowBytes * static_cast<std::size_t>(y),
                            rows + static_cast<std::ptrdiff_t>(stride) * y, rowBytes);
        }
        m_slot.width = width;
        m_slot.height = height;
        ++m_slot.sequence;
    }
    FrameWake::Post();
}

} // namespace engine
