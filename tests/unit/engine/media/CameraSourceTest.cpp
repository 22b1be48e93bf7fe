/*
 * Checks how a camera choice written as text becomes a source, which capture mode is picked from a
 * caps list, and what size a picture is scaled to. CameraSource::Parse, CameraMode::Choose and
 * CameraFeed::ScaledSize are called directly on tables of input, without constructing a feed. An
 * unusable name or caps list gives an empty optional, and Parse also fills in an error text.
 */
#include "engine/media/CameraSource.h"
#include "engine/media/CameraFeed.h"
#include "engine/media/CameraMode.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

TEST(CameraSource, ParsesTheLauncherForms) {
    struct Case {
        const char* text;
        eCameraSourceKind kind;
        const char* path;
    };
    // Keywords and file extensions match in any letter case, and "v4l2:2" is short for
    // /dev/video2. A keyword counts only as the whole text, so "none.png" is an image file. File
    // paths come back as written, spaces included.
    const std::vector<Case> cases = {
        {"none", eCameraSourceKind::None, ""},
        {"NONE", eCameraSourceKind::None, ""},
        {"/dev/video0", eCameraSourceKind::Device, "/dev/video0"},
        {"/dev/video12", eCameraSourceKind::Device, "/dev/video12"},
        {"v4l2:2", eCameraSourceKind::Device, "/dev/video2"},
        {"pages/page 3.png", eCameraSourceKind::ImageFile, "pages/page 3.png"},
        {"/tmp/Scan.JPG", eCameraSourceKind::ImageFile, "/tmp/Scan.JPG"},
        {"photo.jpeg", eCameraSourceKind::ImageFile, "photo.jpeg"},
        {"/tmp/fox_forest_01.mp4", eCameraSourceKind::VideoFile, "/tmp/fox_forest_01.mp4"},
        {"clip.mkv", eCameraSourceKind::VideoFile, "clip.mkv"},
        {"none.png", eCameraSourceKind::ImageFile, "none.png"},
        {"pushed", eCameraSourceKind::Pushed, ""},
        {"Pushed", eCameraSourceKind::Pushed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto source = CameraSource::Parse(c.text, &error);
        ASSERT_TRUE(source.has_value()) << error;
        EXPECT_EQ(source->kind, c.kind);
        EXPECT_EQ(source->path, c.path);
        EXPECT_TRUE(error.empty());
    }
}

TEST(CameraSource, RejectsMalformedCameraNames) {
    // The device number must be present, not negative, and run to the end of the text:
    // "/dev/video0;rm" fails although it starts like a valid name.
    for (const char* text :
         {"", "v4l2:", "v4l2:x", "v4l2:-1", "/dev/video", "/dev/videoX", "/dev/video0;rm"}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(CameraSource::Parse(text, &error).has_value());
        EXPECT_FALSE(error.empty());
    }
}

namespace {
// What a typical USB camera offers: raw pictures, slow at the larger size,
// and JPEG pictures at full rate.
constexpr const char* kWebcam =
    "video/x-raw, format=(string)YUY2, width=(int)640, height=(int)480, framerate=(fraction){ 30/1, 15/1 }; "
    "video/x-raw, format=(string)YUY2, width=(int)1280, height=(int)720, framerate=(fraction){ 10/1, 5/1 }; "
    "image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction){ 30/1, 15/1 }; "
    "image/jpeg, width=(int)1920, height=(int)1080, framerate=(fraction)30/1; "
    "video/x-h264, width=(int)1920, height=(int)1080, framerate=(fraction)30/1";
} // namespace

TEST(CameraMode, ChoosesTheNearestModeTheCameraOffers) {
    struct Case {
        const char* what;
        const char* offered;
        int w, h, fps;
        const char* caps; // expected choice
    };
    // At 1280 x 720 the raw mode reaches only 10 fps, so asking for 30 gives JPEG and asking for
    // 10 gives raw. The portrait request gets 1280 x 720, not the 1920 x 1080 it would match if
    // turned. A range yields the requested value itself when that lies inside it.
    const std::vector<Case> cases = {
        {"exact raw size", kWebcam, 640, 480, 30,
         "video/x-raw,width=(int)640,height=(int)480,framerate=(fraction)30/1"},
        {"same size: the mode that keeps the rate", kWebcam, 1280, 720, 30,
         "image/jpeg,width=(int)1280,height=(int)720,framerate=(fraction)30/1"},
        {"same size, slow rate asked: raw first", kWebcam, 1280, 720, 10,
         "video/x-raw,width=(int)1280,height=(int)720,framerate=(fraction)10/1"},
        {"a portrait screen's size", kWebcam, 1080, 1920, 30,
         "image/jpeg,width=(int)1280,height=(int)720,framerate=(fraction)30/1"},
        {"larger than offered", kWebcam, 4000, 3000, 30,
         "image/jpeg,width=(int)1920,height=(int)1080,framerate=(fraction)30/1"},
        {"ranges narrow to the request",
         "video/x-raw, format=(string)YUY2, width=(int)[ 160, 1920 ], height=(int)[ 120, 1080 ], "
         "framerate=(fraction)[ 1/1, 60/1 ]",
         800, 600, 30, "video/x-raw,width=(int)800,height=(int)600,framerate=(fraction)30/1"},
        {"no rate given", "video/x-raw, format=(string)GRAY8, width=(int)320, height=(int)240", 640, 480, 30,
         "video/x-raw,width=(int)320,height=(int)240"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto mode = CameraMode::Choose(c.offered, c.w, c.h, c.fps);
        ASSERT_TRUE(mode.has_value());
        // Compared as exact text, so field order and spacing matter, and a mode without a rate
        // must leave the framerate field out.
        EXPECT_EQ(mode->Caps(), c.caps);
    }
}

TEST(CameraMode, FindsNothingUsableInOtherFormatsOrBadText) {
    // The size matches exactly, yet H.264 is not a format Choose accepts.
    EXPECT_FALSE(
        CameraMode::Choose("video/x-h264, width=(int)640, height=(int)480", 640, 480, 30).has_value());
    EXPECT_FALSE(CameraMode::Choose("", 640, 480, 30).has_value());
    EXPECT_FALSE(CameraMode::Choose("not caps at all ;;; ===", 640, 480, 30).has_value());
}

TEST(CameraSource, ABiggerPictureIsScaledDownToFitTheRequestedSizeEitherWayRound) {
    struct Case {
        int w, h, requestedW, requestedH, wantW, wantH;
    };
    // The requested box is turned to the picture's orientation first: 1920 x 1080 asked to fit 540
    // x 960 uses 960 x 540, a scale of 0.5. For 1001 x 999 the scale 500 / 1001 gives a height of
    // about 499, which comes out as 500. For 3 x 2000 the scale 0.05 gives a width of 0.15, raised
    // to 2.
    const std::vector<Case> cases = {
        {1280, 720, 1280, 720, 1280, 720}, // as asked
        {640, 480, 1280, 720, 640, 480},   // smaller: never scaled up
        {8000, 8000, 1280, 720, 720, 720}, // a square fits the shorter side
        {1920, 1080, 540, 960, 960, 540},  // a landscape camera on a portrait screen
        {1080, 1920, 1280, 720, 720, 1280}, {4000, 1000, 1000, 1000, 1000, 250},
        {1001, 999, 500, 500, 500, 500}, // sides come out even
        {3, 2000, 100, 100, 2, 100},     // never thinner than two pixels
        {640, 480, 0, 0, 640, 480},      // no size asked: its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(CameraFeed::ScaledSize(c.w, c.h, c.requestedW, c.requestedH),
                  std::make_pair(c.wantW, c.wantH));
    }
}
