#pragma once
// VideoPipeline: the GStreamer side of a VideoPlayer, kept out of the
// player's header. One pipeline plays one source once it is built; the player
// makes a new one for a new source, after Stop, or after an error.
//
// A playbin with two sinks of ours:
//   video  an appsink taking I420 frames (square pixels), the decoder's own
//          planes, which the renderer converts; the streaming thread
//          copies each frame into one slot, the newest replacing one not yet
//          taken; TakeFrame (main thread) moves it into a texture.
//   audio  a bin: convert, resample, a volume stage, then the output of
//          AudioOutput (the sound device, a discarding sink, or a capture).
// Bus messages wait on the bus until PopMessage takes them (main thread),
// translated into PipelineMessage values. A new frame, and each message
// PopMessage turns into something, wakes an idle frame loop (FrameWake).
//
// Destruction never blocks: the streaming threads see a cleared alive flag
// at once and do nothing more; the pipeline is then set to NULL and released
// on a GStreamer thread (gst_element_call_async). LivePipelines() tells how many
// pipelines are not yet released. The process's exit waits (a few seconds at
// most) until no released pipeline has streaming threads left.

#include "engine/media/GstPtr.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {
class AudioCapture;
class Texture;
} // namespace engine

namespace engine::detail {

struct PipelineMessage {
    enum class eKind {
        AsyncDone,       // a state change or a flushing seek has completed
        Playing,         // the pipeline reached PLAYING
        EndOfStream,     //
        Error,           // text: what went wrong; detail: GStreamer's debug text
        FrameDropped,    // the video sink dropped a late frame
        Buffering,       // percent: network buffering level
        DurationChanged, //
        ClockLost,       // the pipeline must be paused and played again
    };
    eKind kind;
    std::string text;
    std::string detail;
    int percent = 0;
};

struct VideoFormat {
    int width = 0;
    int height = 0;
    double frameRate = 0.0; // 0: unknown or variable
};

class VideoPipeline {
  public:
    struct Options {
        std::string uri;
        // Where the sound goes instead of AudioOutput's choice; may be null.
        std::shared_ptr<AudioCapture> capture;
    };

    // A URL as it is; a device path (relative to the working folder,
    // absolute, or in the app's "file://" + path form) as a file URL.
    static std::string ToUri(const std::string& urlOrPath);

    // A pipeline in the NULL state, or null with `error` set.
    static std::unique_ptr<VideoPipeline> Create(const Options& options, std::string& error);
    ~VideoPipeline();
    VideoPipeline(const VideoPipeline&) = delete;
    VideoPipeline& operator=(const VideoPipeline&) = delete;

    // State requests; they complete asynchronously (AsyncDone / Playing).
    // False when GStreamer refused at once (an Error message follows).
    bool Pause();
    bool Play();
    // Flushing, accurate seek to `seconds` of stream time.
    bool Seek(double seconds);

    std::optional<double> Position() const;
    std::optional<double> Duration() const;
    int AudioStreamCount() const;
    int VideoStreamCount() const;
    VideoFormat Format() const;

    // Which audio stream plays; applied as soon as that stream exists, so a
    // choice made before preparing holds from the first sample on. True when
    // it switched from another stream: the old one's sound already decoded
    // (up to a second of it) still plays unless the caller flushes it with a
    // seek to the current position.
    bool SelectAudioStream(int index);
    void SetVolume(double volume, bool mute);

    // Frames from now on scaled to `width` x `height` (by GStreamer, still
    // I420 with square pixels), or at the video's own size with 0 x 0.
    // Desktop only.
    void SetFrameSize(int width, int height);

    // Moves the newest frame produced since the last call into `texture`.
    // `streamTime` receives the frame's position in seconds (negative when
    // unknown). False when no new frame arrived.
    bool TakeFrame(Texture& texture, double& streamTime);

    std::optional<PipelineMessage> PopMessage();

    static int LivePipelines();

    struct Shared; // state shared with the streaming threads

  private:
    VideoPipeline() = default;

    GstPtr<GstElement> m_playbin;
    GstPtr<GstElement> m_volume; // the volume stage of the audio bin
    GstPtr<GstElement> m_videoSink;
    int m_frameWidth = 0; // asked for with SetFrameSize
    int m_frameHeight = 0;
    GstPtr<GstBus> m_bus;
    std::shared_ptr<Shared> m_shared;
};

} // namespace engine::detail
