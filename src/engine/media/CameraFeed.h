#pragma once
// CameraFeed: camera capture into a texture, with the picture's size,
// rotation and mirroring, and a copy of the newest frame as RGBA.
//
// Frames are produced off the main thread (GStreamer's streaming thread, or
// the caller of PushFrame) into one slot that keeps only the newest frame.
// At the start of each frame (OnFrameBegin, run by the runtime: the feed
// registers itself as a frame service of the runtime that exists when it is
// made, or else when it first plays) the main thread takes the slot's
// frame, if a new one came, into Texture(); DidUpdateThisFrame() then says
// so for the rest of that frame. Everything except PushFrame is main-thread
// only.
//
// Pixel rows run top to bottom, as the camera delivers them and as Texture
// keeps them; GetPixels32 does not flip them. Pixels are R, G, B, A bytes.
//
// Before the first frame Width() and Height() are 16 and the texture is a
// 16 x 16 transparent picture, so code can wait for a width of 100 or more
// to know the real size has arrived.
//
// The requested size and rate choose the nearest mode a camera device
// offers; files are delivered at their own size (pictures at the requested
// rate, at most 30 per second; videos at their own rate, looped). No
// picture is bigger than the requested size: a larger one is scaled down in
// the pipeline, before it is copied, keeping its shape, until its longer
// side fits the longer requested side and its shorter side the shorter one
// (a camera may stand turned against the screen). See ScaledSize.
//
// A picture file is decoded once per Play(), scaled, copied into the
// texture, and its pipeline let go (with the decoder's full-size buffers);
// the feed then shows the picture again as a new frame at the picture rate
// (DidUpdateThisFrame in a frame that runs once a period has passed), but
// nothing is copied or uploaded again.
//
// Each picture handed over, and each error or end on the pipeline's bus,
// wakes an idle frame loop (FrameWake); a picture file's repeats do not
// (whoever wants them, such as a paced decode, asks for a frame).
//
// Failures (no such device or file, a file GStreamer cannot decode, a
// camera that goes away) never throw: the feed stops playing, Error() says
// what happened and the log has an error line. Play() tries again.
//
// The destructor stops the pipeline, waits for its streaming threads to end
// and releases it (and the device).

#include "engine/core/FrameService.h"
#include "engine/media/CameraSource.h"
#include "engine/media/GstPtr.h"
#include "engine/render/Texture.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// GStreamer's types, kept out of the header.
typedef struct _GstAppSink GstAppSink;

namespace engine {

class Runtime;

struct CameraDeviceInfo {
    std::string path;        // "/dev/video0"
    std::string name;        // as the driver names it; empty if unknown
    bool canCapture = false; // the driver says it captures pictures (not a metadata or output node)
};

class CameraFeed final : public IFrameService {
  public:
    CameraFeed(CameraSource source, int requestedWidth, int requestedHeight, int requestedFps = 30);
    ~CameraFeed() override;
    CameraFeed(const CameraFeed&) = delete;
    CameraFeed& operator=(const CameraFeed&) = delete;

    // The video nodes ("videoN") in `folder`, in camera-number order.
    static std::vector<CameraDeviceInfo> Devices(const std::string& folder = "/dev");

    // Starts (or restarts) delivering frames; does nothing while playing.
    // On failure IsPlaying() stays false and Error() says why.
    void Play();
    // Stops delivering frames; the texture keeps the last picture.
    void Stop();
    bool IsPlaying() const { return m_playing; }

    // A new frame was taken into the texture at the start of this frame.
    bool DidUpdateThisFrame() const { return m_didUpdate; }
    int Width() const;
    int Height() const;

    // Degrees clockwise the picture must be turned to stand upright: 0 for a
    // desktop camera. Settable to stand in for a phone's sensor orientation.
    int VideoRotationAngle() const { return m_rotationAngle; }
    void SetVideoRotationAngle(int degrees) { m_rotationAngle = degrees; }
    // The picture arrives upside down (mirrored top to bottom).
    bool VideoVerticallyMirrored() const { return m_verticallyMirrored; }
    void SetVideoVerticallyMirrored(bool mirrored) { m_verticallyMirrored = mirrored; }

    // Copies the current frame: Width() * Height() * 4 bytes, rows top to bottom.
    void GetPixels32(std::vector<std::uint8_t>& out) const;
    // The picture for display; the same texture for the feed's whole life.
    TexturePtr Texture() const { return m_texture; }

    // Empty unless the last Play() or the running pipeline failed.
    const std::string& Error() const { return m_error; }
    const CameraSource& Source() const { return m_source; }
    int RequestedWidth() const { return m_requestedWidth; }
    int RequestedHeight() const { return m_requestedHeight; }
    int RequestedFps() const { return m_requestedFps; }

    // For a Pushed source, from any thread: hands in a frame of width *
    // height RGBA pixels, rows top to bottom. Refused (false) while the feed
    // is not playing, for another kind of source, or for a buffer of the
    // wrong size.
    bool PushFrame(int width, int height, std::vector<std::uint8_t> rgba);
    // For a Pushed source, from any thread: the camera still sees the
    // picture handed in last. It counts as a new frame (DidUpdateThisFrame,
    // FramesTaken) with nothing copied, and the texture's version stays, so
    // nothing is uploaded or drawn again. Unlike a new picture it does not
    // wake an idle frame loop. Refused (false) while the feed is not
    // playing, for another kind of source, or before any picture came.
    bool PushSameFrame();

    // Frames taken so far (repeats of a picture file included).
    std::uint64_t FramesTaken() const { return m_framesTaken; }
    // Pictures copied into the texture so far (a picture file's repeats left out).
    std::uint64_t PicturesCopied() const { return m_picturesCopied; }

    // The size a `width` x `height` source is delivered at for the
    // requested size: its own when it fits (either way round), else scaled
    // down keeping its shape. Never 0.
    static std::pair<int, int> ScaledSize(int width, int height, int requestedWidth, int requestedHeight);

    // Takes a new frame from the slot and handles the pipeline's messages
    // (errors, the end of a looped video). The runtime calls it at the start
    // of every frame; without a runtime, call it yourself.
    void OnFrameBegin() override;

    // Pipelines built and not yet released, over all feeds (for tests).
    static int LivePipelines();

  private:
    friend struct CameraFeedPage; // a browser page's camera, where there is one
    bool BuildPipeline();
    void ReleasePipeline();
    void Fail(std::string message);
    void PollBus();
    // Streaming thread: copies a frame into the slot.
    void Deliver(int width, int height, const std::uint8_t* rows, int stride);
    static int OnNewSample(GstAppSink* sink, void* self);
    std::chrono::duration<double> PicturePeriod() const;

    CameraSource m_source;
    int m_requestedWidth;
    int m_requestedHeight;
    int m_requestedFps;
    Runtime* m_runtime = nullptr; // the runtime this feed is registered with

    GstPtr<GstElement> m_pipeline;
    bool m_playing = false;
    bool m_didUpdate = false;
    int m_rotationAngle = 0;
    bool m_verticallyMirrored = false;
    std::string m_error;
    TexturePtr m_texture;
    std::vector<std::uint8_t> m_spare; // buffer swapped with the slot's
    std::uint64_t m_framesTaken = 0;
    std::uint64_t m_picturesCopied = 0;
    std::uint64_t m_takenSequence = 0;
    // A picture file: when its picture was last shown as a frame.
    std::optional<std::chrono::steady_clock::time_point> m_pictureShownAt;

    // Whether producers may fill the slot: set by Play, cleared by Stop.
    std::atomic<bool> m_accepting{false};

    // The slot: the newest frame a producer handed over.
    struct Slot {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgba;
        std::uint64_t sequence = 0; // bumped with every frame handed over
        std::uint64_t repeats = 0;  // bumped with every PushSameFrame
    };
    std::uint64_t m_takenRepeats = 0;
    mutable std::mutex m_slotMutex;
    Slot m_slot;
};

} // namespace engine
