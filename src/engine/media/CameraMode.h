#pragma once
// CameraMode: one picture size and rate a camera can deliver, and the choice
// of the mode nearest to what the app asked for among those it offers.
//
// The nearest mode is the one whose width and height differ least from the
// request (sum of both differences); among equally near ones, the one that
// reaches the requested frame rate, then raw pictures before JPEG ones.
// Sizes and rates given as ranges are narrowed to the request.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct CameraMode {
    std::string mediaType; // "video/x-raw" or "image/jpeg"
    int width = 0;
    int height = 0;
    int fpsNumerator = 0; // 0: the camera did not say
    int fpsDenominator = 1;

    // GStreamer caps that select this mode.
    std::string Caps() const;

    // `offeredCaps` is the GStreamer caps text of what the camera offers.
    // Nothing when it offers no raw or JPEG pictures (or the text is invalid).
    static std::optional<CameraMode> Choose(std::string_view offeredCaps, int requestedWidth,
                                            int requestedHeight, int requestedFps);
};

} // namespace engine
