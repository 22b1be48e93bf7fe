/*
 * Picks the camera mode nearest to a requested size and rate, and writes a mode as a caps string.
 * Choose pins each offered structure to its nearest values, scores it and keeps the lowest score.
 */
#include "engine/media/CameraMode.h"

#include "engine/media/GstInit.h"
#include "engine/media/GstPtr.h"

#include <gst/gst.h>

#include <cstdlib>
#include <tuple>

namespace engine {

std::string CameraMode::Caps() const {
    std::string caps =
        mediaType + ",width=(int)" + std::to_string(width) + ",height=(int)" + std::to_string(height);
    // Without a known rate the field is left out, so the string does not restrict it.
    if (fpsNumerator > 0)
        caps += ",framerate=(fraction)" + std::to_string(fpsNumerator) + "/" + std::to_string(fpsDenominator);
    return caps;
}

std::optional<CameraMode> CameraMode::Choose(std::string_view offeredCaps, int requestedWidth,
                                             int requestedHeight, int requestedFps) {
    if (!EnsureGstInit())
        return std::nullopt;
    const GstPtr<GstCaps> caps = CapsFromString(std::string(offeredCaps).c_str());
    if (!caps)
        return std::nullopt;

    std::optional<CameraMode> best;
    // (size difference, frame-rate shortfall, JPEG), smaller is better.
    std::tuple<long, double, int> bestScore{};
    const guint count = gst_caps_get_size(caps.get());
    for (guint i = 0; i < count; ++i) {
        const GstStructure* offered = gst_caps_get_structure(caps.get(), i);
        const std::string name = gst_structure_get_name(offered);
        if (name != "video/x-raw" && name != "image/jpeg")
            continue;
        // Fixating writes to the structure, and those inside the caps must stay unchanged, so a
        // copy is used.
        const GstPtr<GstStructure> fixed(gst_structure_copy(offered));
        GstStructure* s = fixed.get();
        gst_structure_fixate_field_nearest_int(s, "width", requestedWidth);
        gst_structure_fixate_field_nearest_int(s, "height", requestedHeight);
        CameraMode mode;
        mode.mediaType = name;
        if (!gst_structure_get_int(s, "width", &mode.width) ||
            !gst_structure_get_int(s, "height", &mode.height) || mode.width <= 0 || mode.height <= 0)
            continue;
        double fps = 0.0;
        if (gst_structure_has_field(s, "framerate")) {
            gst_structure_fixate_field_nearest_fraction(s, "framerate", requestedFps, 1);
            if (gst_structure_get_fraction(s, "framerate", &mode.fpsNumerator, &mode.fpsDenominator) &&
                mode.fpsDenominator > 0) {
                fps = static_cast<double>(mode.fpsNumerator) / mode.fpsDenominator;
            } else {
                // Back to no rate: Caps then omits it, and no shortfall is counted.
                mode.fpsNumerator = 0;
                mode.fpsDenominator = 1;
            }
        }

        const long sizeDiff = std::labs(static_cast<long>(mode.width) - requestedWidth) +
                              std::labs(static_cast<long>(mode.height) - requestedHeight);
        const double shortfall = (fps > 0.0 && fps < requestedFps) ? requestedFps - fps : 0.0;
        // Tuples compare from left to right, so size outweighs rate and rate outweighs format. For
        // 1280 x 720 at 30, raw at 10 scores (0, 20, 0) and JPEG at 30 scores (0, 0, 1), so JPEG
        // wins.
        const std::tuple<long, double, int> score{sizeDiff, shortfall, name == "image/jpeg" ? 1 : 0};
        // On a tie the mode offered earlier stays.
        if (!best || score < bestScore) {
            best = std::move(mode);
            bestScore = score;
        }
    }
    return best;
}

} // namespace engine
