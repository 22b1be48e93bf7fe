#pragma once
// VideoPlayer: plays a video onto a texture, with its sound, on GStreamer.
// A component: it lives on a node, and its pipeline goes when it does.
//
// Source: a URL (http://, https://, file://) or a path on the device.
// Prepare() opens it and stops on the first frame (prepared); Play() starts
// playback (preparing first when needed); Pause() holds it; Stop() releases
// the pipeline (not prepared any more, time back to 0). At the end of the
// video, loopPointReached fires; a looping player starts over, any other
// pauses there, and Play() then starts from the beginning.
//
// Notifications are invoked on the main thread, at the start of a frame,
// never from inside a call to the player. None arrives for a pipeline the
// player has let go: after Stop(), SetUrl(), or once the player is destroyed.
//
// Frames: the newest decoded frame (I420, see Texture) is put on Texture() at the start
// of each frame; SetTargetTexture makes them go to a texture of the caller's
// (e.g. the one on a quad's material). With waitForFirstFrame (the default)
// prepareCompleted fires once the first frame is on the texture, so its size
// is known then. Where a renderer that scales on the CPU asks the texture for
// a smaller size (Texture::SetWantedSize), later frames come at that size;
// Width() and Height() stay the video's own.
//
// Sound: of the controlled audio tracks, the enabled one with the lowest
// index is heard (one track at a time); none enabled is silence. In the
// AudioSource output mode the heard track plays through the AudioSource
// routed to it (SetTargetAudioSource), at that source's volume while it
// plays; without one, the track is silent. Direct plays it at full volume,
// None plays no sound. Where sound is heard is AudioOutput's choice, or
// the player's own capture (SetAudioCapture).

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/FrameService.h"
#include "engine/core/Ref.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class AudioCapture;
class AudioSource;
namespace detail {
class VideoPipeline;
struct PipelineMessage;
} // namespace detail

enum class eVideoAudioOutputMode { None, AudioSource, Direct };

// How whoever draws Texture() fits it into its target; the player itself
// draws nothing.
enum class eVideoAspectRatio { NoScaling, FitInside, FitOutside, Stretch };

class VideoPlayer : public Component, public IFrameService {
  public:
    static constexpr std::uint16_t kMaxControlledAudioTracks = 64;

    VideoPlayer();
    ~VideoPlayer() override;

    // Read when the player starts (playOnAwake), prepares (waitForFirstFrame)
    // and reaches the end (isLooping).
    bool playOnAwake = true;
    bool waitForFirstFrame = true;
    bool isLooping = false;
    eVideoAspectRatio aspectRatio = eVideoAspectRatio::FitInside;

    // A URL, or a device path (made into a file URL). A new source lets the
    // current pipeline go: prepare or play again afterwards.
    void SetUrl(std::string url);
    const std::string& Url() const { return m_url; }

    void Prepare();
    void Play();
    void Pause();
    void Stop();
    bool IsPrepared() const;
    // Playback was asked for and has not been paused, stopped or ended
    // (true while it is still preparing).
    bool IsPlaying() const;
    // Prepared or preparing, and paused (also after the end).
    bool IsPaused() const;

    // Position in seconds; during a seek, the position being sought.
    double Time() const;
    // Seeks (accurately) to `seconds`, clamped to the video. Before the
    // player is prepared, the seek is made once it is. seekCompleted fires
    // when the picture there is ready; seeks made meanwhile are merged, the
    // last one winning, and seekCompleted fires once for them all.
    void SetTime(double seconds);
    // Length in seconds; 0 while unknown.
    double Length() const { return m_length; }
    // Frames in the video (length times frame rate); 0 while unknown.
    std::uint64_t FrameCount() const;
    // Frames per second; 0 while unknown (or variable).
    float FrameRate() const { return m_frameRate; }
    // Index of the frame on the texture (of the one sought, during a seek).
    std::int64_t Frame() const;
    // Picture size in pixels; 0 until prepared.
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Where the frames go: the player's own texture, or the target.
    const TexturePtr& Texture() const { return m_targetTexture ? m_targetTexture : m_ownTexture; }
    // Null goes back to the player's own texture.
    void SetTargetTexture(TexturePtr texture) { m_targetTexture = std::move(texture); }

    void SetAudioOutputMode(eVideoAudioOutputMode mode) { m_audioMode = mode; }
    eVideoAudioOutputMode AudioOutputMode() const { return m_audioMode; }
    // How many of the video's audio tracks the player controls (default 1);
    // tracks added this way start enabled.
    void SetControlledAudioTrackCount(std::uint16_t count);
    std::uint16_t ControlledAudioTrackCount() const {
        return static_cast<std::uint16_t>(m_trackEnabled.size());
    }
    // Audio tracks of the video; 0 until prepared.
    std::uint16_t AudioTrackCount() const { return m_audioTrackCount; }
    // Tracks outside the controlled count are refused (with a warning).
    void EnableAudioTrack(std::uint16_t track, bool enabled);
    bool IsAudioTrackEnabled(std::uint16_t track) const;
    void SetTargetAudioSource(std::uint16_t track, AudioSource* source);
    AudioSource* GetTargetAudioSource(std::uint16_t track) const;
    // The track heard now by the rules above, or -1 for none.
    int AudibleAudioTrack() const;
    // The sound of pipelines prepared from now on goes into `capture`
    // instead of to AudioOutput's choice; null undoes it.
    void SetAudioCapture(std::shared_ptr<AudioCapture> capture) { m_capture = std::move(capture); }

    Event<> prepareCompleted;
    Event<> started;          // playback began after Play()
    Event<> loopPointReached; // the end was reached
    Event<> seekCompleted;
    Event<> frameDropped;
    Event<std::string> errorReceived; // the source cannot be played: why

    // Pipelines, of all players, not yet released (teardown runs off the
    // main thread, so this drops shortly after a player lets one go).
    static int LivePipelines();

  private:
    enum class ePhase { Idle, Preparing, Prepared, Failed };
    enum class eTarget { Stopped, Paused, Playing };

    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;
    void OnFrameBegin() override;

    void UploadFrame();
    void Handle(const detail::PipelineMessage& message);
    void CompletePreparation();
    void StartPipeline();
    void IssueSeek(double seconds, bool silent);
    void ReleasePipeline();
    void Fail(const std::string& message, const std::string& detail);
    void ApplyAudio();
    void FlushAfterSwitch();
    enum class eSourceAction { Play, Pause, Stop };
    void DriveSources(eSourceAction action);

    std::string m_url;
    std::unique_ptr<detail::VideoPipeline> m_pipeline;
    std::uint64_t m_generation = 0; // bumped whenever a pipeline is let go
    ePhase m_phase = ePhase::Idle;
    eTarget m_target = eTarget::Stopped;
    bool m_pipelinePlaying = false; // PLAYING was requested of the pipeline
    bool m_buffering = false;
    bool m_ended = false;
    bool m_startedPending = false;
    bool m_awaitingFirstFrame = false;
    bool m_startFailed = false;
    bool m_errorReported = false;
    std::optional<std::string> m_pendingError; // reported at the next frame

    bool m_seekInFlight = false;
    bool m_seekSilent = false;
    double m_seekTarget = 0.0;
    std::optional<double> m_queuedSeek;  // made while one is in flight
    std::optional<double> m_pendingSeek; // made before prepared

    double m_length = 0.0;
    float m_frameRate = 0.0f;
    int m_width = 0;
    int m_height = 0;
    mutable double m_lastPosition = 0.0;
    double m_frameTime = -1.0; // stream time of the frame on the texture

    TexturePtr m_ownTexture;
    TexturePtr m_targetTexture;

    eVideoAudioOutputMode m_audioMode = eVideoAudioOutputMode::Direct;
    std::vector<bool> m_trackEnabled{true};
    std::vector<Ref<AudioSource>> m_trackSources{Ref<AudioSource>()};
    std::uint16_t m_audioTrackCount = 0;
    std::shared_ptr<AudioCapture> m_capture;
    int m_appliedTrack = -2;
    float m_appliedVolume = -1.0f;

    bool m_registered = false;
};

} // namespace engine
