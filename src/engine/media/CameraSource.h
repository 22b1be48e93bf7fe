#pragma once
// CameraSource: where a CameraFeed takes its pictures from.
//
//   None       no camera: the feed never plays (as on a machine without one)
//   Device     a V4L2 camera, by device node ("/dev/video0")
//   ImageFile  a PNG or JPEG picture, decoded once and delivered over and
//              over as if a camera kept looking at it
//   VideoFile  a video file, played in a loop as the camera picture
//   Pushed     frames handed in by code (CameraFeed::PushFrame), for tests

#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class eCameraSourceKind { None, Device, ImageFile, VideoFile, Pushed };

struct CameraSource {
    eCameraSourceKind kind = eCameraSourceKind::None;
    std::string path; // device node or file; empty for None and Pushed

    static CameraSource NoCamera() { return {}; }
    static CameraSource Device(std::string devicePath) {
        return {eCameraSourceKind::Device, std::move(devicePath)};
    }
    static CameraSource ImageFile(std::string file) {
        return {eCameraSourceKind::ImageFile, std::move(file)};
    }
    static CameraSource VideoFile(std::string file) {
        return {eCameraSourceKind::VideoFile, std::move(file)};
    }
    static CameraSource Pushed() { return {eCameraSourceKind::Pushed, {}}; }

    // The launcher's form: "none"; "/dev/videoN" or "v4l2:N" for a camera;
    // "pushed" for frames handed in by code (tests); otherwise a file path,
    // a picture when it ends in .png, .jpg or .jpeg (any letter case) and a
    // video otherwise. Whether the file exists is checked when the feed
    // plays. Nothing, with `error` set, for an empty text or a malformed
    // camera number.
    static std::optional<CameraSource> Parse(std::string_view text, std::string* error = nullptr);

    // For log lines: "camera /dev/video0", "image file /x/page.png", ...
    std::string Describe() const;

    friend bool operator==(const CameraSource&, const CameraSource&) = default;
};

} // namespace engine
