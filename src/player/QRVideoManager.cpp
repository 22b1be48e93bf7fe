/*
 * Plays the video named by a scanned code, from the address lookup to the return to scanning.
 * OnQRCodeFound starts a task that resolves the name, and PlayVideoPlayer then builds a new player
 * and audio source. From there the player's events lead: prepared fits the quad and starts
 * playback, the end sets m_ended and shows the replay button. OnUpdate turns input into PlayVideo
 * and SeekBy calls and moves the slider. A null videoPlayer means that no video is open, and
 * CloseVideo restores that state.
 */
#include "player/QRVideoManager.h"

#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/media/AudioSource.h"
#include "engine/media/FullScreenMoviePlayer.h"
#include "engine/media/VideoPlayer.h"
#include "engine/render/OrthoCamera.h"
#include "engine/render/QuadRenderer.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiSystem.h"
#include "localization/LocalizationManager.h"
#include "qr/QRReader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <sstream>

using engine::Log;

namespace {
// Two floats equal within a millionth of the larger magnitude (or eight
// times the smallest positive float).
bool Approximately(float a, float b) {
    // The FLT_MIN term lets two zeros compare equal, since 0 < 0 would fail. For 1.0 and 1.0000005
    // the limit is 1e-6, so they match.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), FLT_MIN * 8.0f);
}

constexpr double kSeekStep = 5.0; // seconds, for Left and Right

std::string Number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}
} // namespace

void QRVideoManager::OnStart() {
    dataHandler = DataDownloader::Instance();
    if (qrPanel)
        qrPanel->SetActive(true);
    if (videoPanel)
        videoPanel->SetActive(false);
    if (resetButton)
        resetButton->GetNode().SetActive(false);
}

void QRVideoManager::OnQRCodeFound(const std::string& url) {
    StartTask(ResolveAndPlay(url));
}

// The url is taken by value: the coroutine outlives the call in OnQRCodeFound, whose reference may
// be gone by the time it resumes.
engine::Task QRVideoManager::ResolveAndPlay(std::string url) {
    if (!dataHandler)
        co_return;
    engine::Ref<QRVideoManager> self(this);
    // Named before it is awaited (see engine/core/Task.h, "g++ 12").
    engine::Task resolve = dataHandler->GetWebOrDeviceURL(url, [self](const std::string& address) {
        if (!self)
            return; // the screen was left while the probe ran
        // Failures arrive through the same callback as addresses, as two fixed texts, so they must
        // be sorted out before anything is played.
        if (address == "no internet" || address == "no server") {
            // The connection boxes; "ok" opens the book list.
            if (self->dataHandler)
                self->dataHandler->ShowInternetConnectionError(address, [] { engine::Screens::Load(1); });
        } else {
            self->StartPlayingVideo(address);
        }
    });
    co_await std::move(resolve);
}

void QRVideoManager::StartPlayingVideo(const std::string& finalUrl) {
    Log::Info(finalUrl);
    if (qrPanel)
        qrPanel->SetActive(false);
    if (videoPanel)
        videoPanel->SetActive(true);
    // CloseVideo leaves the replay button as it is, so one shown at the end of an earlier video is
    // hidden here.
    if (resetButton)
        resetButton->GetNode().SetActive(false);
    PlayVideoPlayer(finalUrl);
}

void QRVideoManager::PlayVideoHandheld(const std::string& path) {
    engine::FullScreenMoviePlayer::Play(path, engine::eFullScreenMovieControlMode::Full);
}

void QRVideoManager::DownloadAllVideos() {
    if (dataHandler)
        dataHandler->DownloadAllVideos();
}

void QRVideoManager::PlayVideoPlayer(const std::string& url) {
    // A video already open is closed first, so that its player is not lost.
    if (videoPlayer) {
        videoPlayer->Stop();
        videoPlayer->Destroy();
        videoPlayer.Reset();
        if (audioSource)
            audioSource->Destroy();
        audioSource.Reset();
    }
    videoURL = url;
    // With no fitted size, OnUpdate does not refit before the first SetUpQuadSize. A prevTime of
    // -1 differs from the 0 that NTime gives at the start, so the first frame is not logged as a
    // stall.
    m_fittedScreen.reset();
    prevTime = -1.0;
    m_ended = false;
    m_timeStallLogged = false;
    auto& player = GetNode().AddComponent<engine::VideoPlayer>();
    auto& audio = GetNode().AddComponent<engine::AudioSource>();
    videoPlayer = &player;
    audioSource = &audio;
    // Nothing plays on its own: VideoReadyForPlayback starts picture and sound together.
    player.waitForFirstFrame = true;
    player.playOnAwake = false;
    audio.playOnAwake = false;
    player.Pause();
    audio.Pause();
    player.SetUrl(url);
    auto* app = AppManager::Instance();
    // Needs videoPlayer and audioSource set above, as it reads both members. Without a current
    // book the three standard tracks are assumed.
    SetupAudioTrack(app && app->CurrentBook && app->CurrentBook->IsJapanese());
    engine::Ref<QRVideoManager> self(this);
    engine::Ref<engine::VideoPlayer> p(&player);
    m_endReached = player.loopPointReached.AddListener([self, p] {
        if (self && p)
            self->EndReached(*p);
    });
    m_prepared = player.prepareCompleted.AddListener([self, p] {
        if (self && p)
            self->VideoReadyForPlayback(*p);
    });
    player.errorReceived.AddListener([self, p](const std::string& message) {
        if (self && p)
            self->OnVideoPlayerError(*p, message);
    });
    player.seekCompleted.AddListener([self, p] {
        if (self && p)
            self->OnSeekCompleted(*p);
    });
    player.frameDropped.AddListener([self, p] {
        if (self && p)
            self->OnFrameDropped(*p);
    });
    player.aspectRatio = engine::eVideoAspectRatio::FitInside;
    // Comes last, so that the listeners are in place before the player can report success or
    // failure.
    player.Prepare();
}

void QRVideoManager::SetupAudioTrack(bool isJapanese) {
    if (!videoPlayer)
        return;
    engine::VideoPlayer& player = *videoPlayer;
    player.SetAudioOutputMode(engine::eVideoAudioOutputMode::AudioSource);
    const int count = TRACKS_COUNT + (isJapanese ? 1 : 0);
    player.SetControlledAudioTrackCount(static_cast<std::uint16_t>(count));
    auto* loc = LocalizationManager::Instance();
    // Languages count from one and tracks from zero, so language 1 takes track 0.
    auto k =
        static_cast<std::uint16_t>(static_cast<int>(loc ? loc->CurrentLanguage() : Language::Russian) - 1);
    for (std::uint16_t i = 0; i < count; ++i)
        if (i != k)
            player.EnableAudioTrack(i, false);
    // Index 3 is the highest there can be, with four tracks. Language 4 gives k = 3: with four
    // tracks it plays track 3; with three, the loop has switched off 0 to 2 and the fallback
    // switches 2 on again.
    k = std::min<std::uint16_t>(k, 3);
    if (k >= count) {
        // Japanese on a book without a Japanese track: the English track plays.
        k = 2;
    }
    player.EnableAudioTrack(k, true);
    player.SetTargetAudioSource(k, audioSource.Get());
    Log::Info("Audio track " + std::to_string(k) + " of " + std::to_string(count) + " enabled");
}

void QRVideoManager::VideoReadyForPlayback(engine::VideoPlayer& player) {
    SetUpQuadSize();
    Log::Info("Done Preparing Video");
    if (slideIn)
        slideIn->SetBool("SlideIn", true);
    player.Play();
    if (audioSource)
        audioSource->Play();
    if (playPauseToggle)
        playPauseToggle->SetIsOn(true);
}

void QRVideoManager::SetUpQuadSize() {
    if (!videoPlayer)
        return;
    const auto tex = videoPlayer->Texture();
    const float tw = tex ? static_cast<float>(tex->Width()) : 0.0f;
    const float th = tex ? static_cast<float>(tex->Height()) : 0.0f;
    // S is the view's width to height, but V is the picture's height to width. Without a texture
    // size V equals S, so the turned case takes its first branch and never divides by th.
    const float S =
        static_cast<float>(engine::Screen::Width()) / static_cast<float>(engine::Screen::Height());
    const float V = tw > 0 ? th / tw : S;
    const float o2 =
        2.0f * (engine::OrthoCamera::Main() ? engine::OrthoCamera::Main()->orthographicSize : 5.0f);
    float x = o2;
    float y = V * o2;
    if (QuadIsTurned()) {
        // The quad's x axis runs along the view's height (a phone held
        // upright showing a landscape picture sideways).
        if (Approximately(S, V)) {
            Log::Info("Aspect ratios match");
        } else if (V > S) {
            Log::Info("Screen or window is wider than the target: pillarbox.");
            // This makes y the view's width, S * o2. With S = 0.5, V = 0.75 and o2 = 10, y is 5
            // and x is 6.67, inside the height of 10.
            y = (S / V) * (V * o2);
            x = (tw / th) * y;
        } else {
            Log::Info("Screen or window is narrower than the target: letterbox.");
        }
    } else {
        // Upright, as a desktop window shows it: the whole picture inside
        // the view (o2 * S wide, o2 tall), bars above and below or beside.
        const float picture = th > 0 ? tw / th : S; // width to height
        if (Approximately(S, picture)) {
            Log::Info("Aspect ratios match");
            x = o2 * S;
            y = o2;
        } else if (picture > S) {
            // For S = 1.6, a 16:9 picture and o2 = 10, x is 16 and y is 9, which leaves bars above
            // and below.
            Log::Info("Screen or window is narrower than the target: letterbox.");
            x = o2 * S;
            y = x / picture;
        } else {
            Log::Info("Screen or window is wider than the target: pillarbox.");
            y = o2;
            x = y * picture;
        }
    }
    // Recorded even without a quad, otherwise OnUpdate would go on comparing with an old size and
    // refit at every frame.
    m_fittedScreen = std::make_pair(engine::Screen::Width(), engine::Screen::Height());
    if (quad) {
        quad->GetNode().transform.scale = {x, y, 1.0f};
        quad->GetNode().SetActive(true);
        // The player's frames go onto the quad's material.
        quad->material.mainTexture = tex;
    }
}

bool QRVideoManager::QuadIsTurned() const {
    if (!quad)
        return false;
    const float turns = quad->GetNode().transform.rotationDegrees / 90.0f;
    const long quarter = std::lround(turns);
    // The tolerance is a thousandth of a quarter turn, 0.09 degrees. 45 degrees gives 0.5, too far
    // from a whole number, and counts as upright. The remainder is tested against 0 because -90
    // degrees gives -1.
    return std::fabs(turns - static_cast<float>(quarter)) < 1e-3f && quarter % 2 != 0;
}

void QRVideoManager::EndReached(engine::VideoPlayer&) {
    Log::Info("Video ended");
    // Set before the toggle changes: SetIsOn(false) lands in PlayVideo, which must see the end and
    // return instead of pausing.
    m_ended = true;
    if (playPauseToggle)
        playPauseToggle->SetIsOn(false);
    if (slideIn)
        slideIn->SetBool("SlideIn", false);
    if (resetButton)
        resetButton->GetNode().SetActive(true);
}

void QRVideoManager::OnVideoPlayerError(engine::VideoPlayer&, const std::string& message) {
    Log::Warning("[VideoPlayer] Play Movie Error: " + message);
    // Falls back to the full screen player with the same address. videoPlayer stays set, so the
    // video counts as open until CloseVideo runs.
    PlayVideoHandheld(videoURL);
}

void QRVideoManager::CloseVideo() {
    Log::Info("Closing Video");
    if (videoPlayer)
        videoPlayer->Stop();
    if (audioSource)
        audioSource->Stop();
    if (slider)
        slider->SetValue(0.0f);
    if (slideIn)
        slideIn->SetBool("SlideIn", false);
    // The stored ids belong to this player's events, so they are used before it is destroyed and
    // cleared afterwards.
    if (videoPlayer) {
        if (m_endReached)
            videoPlayer->loopPointReached.RemoveListener(*m_endReached);
        if (m_prepared)
            videoPlayer->prepareCompleted.RemoveListener(*m_prepared);
        videoPlayer->Destroy();
    }
    if (audioSource)
        audioSource->Destroy();
    videoPlayer.Reset();
    audioSource.Reset();
    m_ended = false;
    m_endReached.reset();
    m_prepared.reset();
    if (videoPanel)
        videoPanel->SetActive(false);
    if (qrPanel)
        qrPanel->SetActive(true);
    // OnQRFound stopped the camera. Restarting it also renews the time the handled code was last
    // seen, so a page still in view does not reopen its video at once.
    if (qrReader)
        qrReader->StartReadingFromCamera();
}

void QRVideoManager::PlayVideo(bool play) {
    if (!videoPlayer)
        return;
    // After the end, playing again is the replay: from the start, with the
    // playing controls back (the toggle set from code lands here too).
    if (m_ended) {
        if (play)
            OnResetVideo();
        return;
    }
    // Acts on a real change only. When SetIsOn calls back into this method, the player is already
    // in the wanted state and the second call does nothing.
    if (videoPlayer->IsPlaying() && !play) {
        videoPlayer->Pause();
        if (audioSource)
            audioSource->Pause();
        if (playPauseToggle)
            playPauseToggle->SetIsOn(false);
    } else if (videoPlayer->IsPaused() && play) {
        videoPlayer->Play();
        if (audioSource)
            audioSource->Play();
        if (playPauseToggle)
            playPauseToggle->SetIsOn(true);
    }
}

void QRVideoManager::OnUpdate() {
    if (!videoPlayer || !videoPlayer->IsPrepared())
        return;
    // The picture fits the window it is in: again after a resize (full
    // screen, or back).
    if (m_fittedScreen &&
        *m_fittedScreen != std::make_pair(engine::Screen::Width(), engine::Screen::Height()))
        SetUpQuadSize();
    const engine::UiSystem& ui = engine::Runtime::Get().Ui();
    // One flag for touch and mouse, so a tap reported as both in the same frame toggles playback
    // once.
    bool onPicture = false;
    if (engine::Input::TouchCount() > 0) {
        const engine::Touch t = engine::Input::GetTouch(0);
        onPicture = t.phase == engine::eTouchPhase::Began && !ui.IsPointerOverUI(t.fingerId);
    }
    if (engine::Input::GetMouseButtonDown(0) && !ui.IsPointerOverUI(-1)) {
        onPicture = true;
        // The second click also counts as a click on the picture. The pair pauses and resumes,
        // leaving playback as it was.
        if (engine::Input::GetMouseDoubleClick(0))
            engine::Screen::SetFullScreen(!engine::Screen::FullScreen());
    }
    if (onPicture || engine::Input::GetKeyDown(engine::eKey::Space))
        PlayVideo(m_ended || !videoPlayer->IsPlaying());
    if (engine::Input::GetKeyDown(engine::eKey::Left))
        SeekBy(-kSeekStep);
    if (engine::Input::GetKeyDown(engine::eKey::Right))
        SeekBy(kSeekStep);
    if (!videoPlayer)
        return;
    // During a drag the slider belongs to the user; writing the playing position would pull it
    // away.
    if (sliderIsBeingDragged || !slider)
        return;
    const double ntime = NTime();
    // Once when the time stops (paused, ended, stalled), again only after it moved.
    if (ntime == prevTime) {
        if (!m_timeStallLogged)
            Log::Info("Time not changing! Time/Duration: " + Number(ntime) + " Time: " + Number(Time()));
        m_timeStallLogged = true;
    } else {
        m_timeStallLogged = false;
    }
    slider->SetValue(static_cast<float>(ntime));
    prevTime = ntime;
}

void QRVideoManager::Seek(float value) {
    // OnUpdate moves the slider too. The drag test keeps a value reported for such a move from
    // becoming a seek.
    if (!sliderIsBeingDragged || !videoPlayer)
        return;
    const float seconds = std::clamp(value, 0.0f, 1.0f) * static_cast<float>(Duration());
    videoPlayer->SetTime(seconds);
}

void QRVideoManager::SeekBy(double seconds) {
    if (!videoPlayer)
        return;
    const float rate = videoPlayer->FrameRate();
    // Uses the exact length, where Duration drops the fraction: 2715 frames at 30 per second are
    // 90.5 s, so a step from 88 stops at 90.5. Without a frame rate the length is 0 and the target
    // is the start.
    const double length = rate > 0.0f ? static_cast<double>(videoPlayer->FrameCount()) / rate : 0.0;
    const double target = std::clamp(Time() + seconds, 0.0, std::max(0.0, length));
    Log::Info("Seek to " + Number(target) + " s");
    videoPlayer->SetTime(target);
}

void QRVideoManager::OnResetVideo() {
    if (!videoPlayer)
        return;
    // Cleared before SetIsOn(true) below, which lands in PlayVideo; with m_ended still set, that
    // would call this method again without end.
    m_ended = false;
    videoPlayer->Play();
    videoPlayer->SetTime(0.0);
    if (audioSource)
        audioSource->Play();
    if (playPauseToggle)
        playPauseToggle->SetIsOn(true);
    if (resetButton)
        resetButton->GetNode().SetActive(false);
    if (slideIn)
        slideIn->SetBool("SlideIn", true);
}

std::uint64_t QRVideoManager::Duration() const {
    if (!videoPlayer || videoPlayer->FrameRate() <= 0.0f)
        return 0;
    // Whole seconds, rounded down: 90.5 s gives 90, and a video shorter than a second gives 0.
    return static_cast<std::uint64_t>(static_cast<float>(videoPlayer->FrameCount()) /
                                      videoPlayer->FrameRate());
}

double QRVideoManager::Time() const {
    return videoPlayer ? videoPlayer->Time() : 0.0;
}

double QRVideoManager::NTime() const {
    const auto d = Duration();
    // A duration of 0 yields 0 instead of a division by zero. As the fraction is dropped from the
    // duration, the result can pass 1 near the end: 90.5 / 90 is about 1.006.
    return d == 0 ? 0.0 : Time() / static_cast<double>(d);
}
