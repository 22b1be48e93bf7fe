// Camera modes are GStreamer caps, which the page has not: a browser's
// camera is asked for a size by getUserMedia instead.

#include "engine/media/CameraMode.h"

namespace engine {

std::string CameraMode::Caps() const {
    std::string caps =
        mediaType + ",width=(int)" + std::to_string(width) + ",height=(int)" + std::to_string(height);
    if (fpsNumerator > 0)
        caps += ",framerate=(fraction)" + std::to_string(fpsNumerator) + "/" + std::to_string(fpsDenominator);
    return caps;
}

std::optional<CameraMode> CameraMode::Choose(std::string_view, int, int, int) {
    return std::nullopt;
}

} // namespace engine
