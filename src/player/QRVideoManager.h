#pragma once
// QRVideoManager: the video controller of the QR reader screen. It turns a
// validated QR text into a playable address (the device copy or the stream),
// makes a fresh player and audio source per video with the audio track of
// the reader's language, fits the picture upright inside the view (or, on a
// quad turned a quarter turn, along the view's height), and drives the
// video panel's controls: play/pause, the seek slider, tap-to-pause, reset
// after the end and close back to scanning. With a mouse and keys: a click
// on the picture or Space pauses and resumes (after the end they replay it), Left and Right seek 5
// seconds, a double click toggles full screen (F11 does too, in the
// window), Escape closes the video before it leaves the screen.

#include "engine/core/Component.h"
#include "engine/core/Event.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class QRReader;
class DataDownloader;
namespace engine {
class Node;
class Slider;
class Animator;
class Button;
class Toggle;
class QuadRenderer;
class VideoPlayer;
class AudioSource;
class Texture;
} // namespace engine

class QRVideoManager : public engine::Component {
  public:
    static constexpr int TRACKS_COUNT = 3;

    // Set in the screen setup.
    engine::Ref<QRReader> qrReader;
    engine::Ref<engine::Node> qrPanel;
    engine::Ref<engine::Node> videoPanel;
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::Animator> slideIn;
    engine::Ref<engine::Button> resetButton;
    engine::Ref<engine::Toggle> playPauseToggle;
    engine::Ref<engine::QuadRenderer> quad;
    std::shared_ptr<engine::Texture> rt;

    void OnQRCodeFound(const std::string& url);
    void StartPlayingVideo(const std::string& finalUrl);
    void PlayVideoHandheld(const std::string& path);
    void DownloadAllVideos();

    void PlayVideoPlayer(const std::string& url);
    void SetupAudioTrack(bool isJapanese);
    void VideoReadyForPlayback(engine::VideoPlayer& player);
    void SetUpQuadSize();
    void EndReached(engine::VideoPlayer& player);
    void OnVideoPlayerError(engine::VideoPlayer& player, const std::string& message);
    void OnFrameDropped(engine::VideoPlayer&) {}
    void OnSeekCompleted(engine::VideoPlayer&) {}
    void CloseVideo();
    void PlayVideo(bool play);
    void SliderStartedTouch() { sliderIsBeingDragged = true; }
    void SliderEndedTouch() { sliderIsBeingDragged = false; }
    void Seek(float value);
    void OnResetVideo();

    std::uint64_t Duration() const;
    double Time() const;
    double NTime() const;

    // A video is open on the video panel (preparing, playing, paused or ended).
    bool IsVideoOpen() const { return videoPlayer.Get() != nullptr; }
    // The open video played to its end: Space, a click on the picture, the
    // play mark and the replay button all play it again from the start.
    bool HasEnded() const { return m_ended; }
    // Moves the playing position by `seconds`, within the video.
    void SeekBy(double seconds);

    engine::VideoPlayer* Player() const { return videoPlayer.Get(); }
    engine::AudioSource* Audio() const { return audioSource.Get(); }
    const std::string& VideoURL() const { return videoURL; }

  private:
    void OnStart() override;
    void OnUpdate() override;
    engine::Task ResolveAndPlay(std::string url);
    // The quad is turned a quarter turn (90 or 270 degrees), as a phone's
    // camera quad is; otherwise the picture stands upright.
    bool QuadIsTurned() const;

    engine::Ref<engine::VideoPlayer> videoPlayer;
    engine::Ref<engine::AudioSource> audioSource;
    engine::Ref<DataDownloader> dataHandler;
    std::string videoURL;
    double prevTime = -1.0;
    bool sliderIsBeingDragged = false;
    bool m_timeStallLogged = false;
    // The video played to its end and waits for the replay.
    bool m_ended = false;
    // The screen size the quad was last fitted to.
    std::optional<std::pair<int, int>> m_fittedScreen;
    std::optional<engine::ListenerId> m_endReached;
    std::optional<engine::ListenerId> m_prepared;
};
