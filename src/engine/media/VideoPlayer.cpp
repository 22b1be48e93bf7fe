#include "engine/media/VideoPlayer.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/media/AudioSource.h"
#include "engine/media/VideoPipeline.h"

#include <algorithm>
#include <cmath>

namespace engine {

using detail::PipelineMessage;
using detail::VideoPipeline;

VideoPlayer::VideoPlayer() : m_ownTexture(std::make_shared<engine::Texture>()) {}

VideoPlayer::~VideoPlayer() {
    if (m_registered && Runtime::Exists())
        Runtime::Get().RemoveFrameService(this);
}

int VideoPlayer::LivePipelines() {
    return VideoPipeline::LivePipelines();
}

void VideoPlayer::OnCreate() {
    Runtime::Get().AddFrameService(this);
    m_registered = true;
}

void VideoPlayer::OnStart() {
    if (playOnAwake && !m_url.empty())
        Play();
}

void VideoPlayer::OnDestroy() {
    if (m_registered) {
        Runtime::Get().RemoveFrameService(this);
        m_registered = false;
    }
    ReleasePipeline();
    m_pendingError.reset();
}

void VideoPlayer::SetUrl(std::string url) {
    if (url == m_url)
        return;
    ReleasePipeline();
    m_url = std::move(url);
    m_phase = ePhase::Idle;
    m_length = 0.0;
    m_frameRate = 0.0f;
    m_width = m_height = 0;
    m_audioTrackCount = 0;
    m_target = eTarget::Stopped;
    m_pendingError.reset();
}

// ---- playback control ----

void VideoPlayer::Prepare() {
    if (m_pipeline)
        return; // preparing or prepared already
    m_pendingError.reset();
    m_errorReported = false;
    m_startFailed = false;
    if (m_url.empty()) {
        m_phase = ePhase::Failed;
        m_pendingError = "No video source is set";
        return;
    }
    std::string error;
    m_pipeline = VideoPipeline::Create({VideoPipeline::ToUri(m_url), m_capture}, error);
    if (!m_pipeline) {
        m_phase = ePhase::Failed;
        m_pendingError = error;
        return;
    }
    m_phase = ePhase::Preparing;
    if (m_target == eTarget::Stopped)
        m_target = eTarget::Paused;
    m_ended = false;
    ApplyAudio();
    // A refusal is followed by an error on the bus; OnFrameBegin reports it.
    if (!m_pipeline->Pause())
        m_startFailed = true;
}

void VideoPlayer::Play() {
    if (IsPlaying())
        return;
    m_target = eTarget::Playing;
    m_startedPending = true;
    DriveSources(eSourceAction::Play);
    if (!m_pipeline) {
        Prepare(); // plays once prepared
        return;
    }
    if (m_phase != ePhase::Prepared)
        return;
    if (m_ended) {
        m_ended = false;
        IssueSeek(0.0, true);
    }
    StartPipeline();
}

void VideoPlayer::Pause() {
    m_target = eTarget::Paused;
    m_startedPending = false;
    DriveSources(eSourceAction::Pause);
    if (m_pipeline && m_pipelinePlaying) {
        m_pipelinePlaying = false;
        m_pipeline->Pause();
    }
}

void VideoPlayer::Stop() {
    m_target = eTarget::Stopped;
    DriveSources(eSourceAction::Stop);
    ReleasePipeline();
    m_phase = ePhase::Idle;
    m_pendingError.reset();
}

bool VideoPlayer::IsPrepared() const {
    return m_phase == ePhase::Prepared;
}

bool VideoPlayer::IsPlaying() const {
    return m_target == eTarget::Playing && !m_ended &&
           (m_phase == ePhase::Preparing || m_phase == ePhase::Prepared);
}

bool VideoPlayer::IsPaused() const {
    return (m_target == eTarget::Paused || m_ended) &&
           (m_phase == ePhase::Preparing || m_phase == ePhase::Prepared);
}

void VideoPlayer::StartPipeline() {
    if (!m_pipeline || m_buffering || m_pipelinePlaying)
        return;
    m_pipelinePlaying = true;
    if (!m_pipeline->Play())
        m_startFailed = true;
}

void VideoPlayer::ReleasePipeline() {
    if (m_pipeline) {
        m_pipeline.reset(); // released off this thread, see VideoPipeline
        ++m_generation;
    }
    m_pipelinePlaying = false;
    m_buffering = false;
    m_ended = false;
    m_startedPending = false;
    m_awaitingFirstFrame = false;
    m_startFailed = false;
    m_seekInFlight = false;
    m_seekSilent = false;
    m_queuedSeek.reset();
    m_pendingSeek.reset();
    m_lastPosition = 0.0;
    m_frameTime = -1.0;
    m_appliedTrack = -2;
    m_appliedVolume = -1.0f;
}

// ---- time ----

double VideoPlayer::Time() const {
    if (m_queuedSeek)
        return *m_queuedSeek;
    if (m_seekInFlight && !m_seekSilent)
        return m_seekTarget;
    if (m_pendingSeek)
        return *m_pendingSeek;
    if (m_pipeline && m_phase == ePhase::Prepared && !m_seekInFlight)
        if (auto p = m_pipeline->Position())
            m_lastPosition = m_length > 0 ? std::min(*p, m_length) : *p;
    return m_lastPosition;
}

void VideoPlayer::SetTime(double seconds) {
    if (!std::isfinite(seconds))
        return;
    seconds = std::max(0.0, seconds);
    if (m_length > 0)
        seconds = std::min(seconds, m_length);
    if (m_phase != ePhase::Prepared || !m_pipeline) {
        m_pendingSeek = seconds;
        return;
    }
    m_ended = false;
    if (m_seekInFlight) {
        m_queuedSeek = seconds;
        return;
    }
    IssueSeek(seconds, false);
}

void VideoPlayer::IssueSeek(double seconds, bool silent) {
    m_seekTarget = seconds;
    m_seekSilent = silent;
    m_lastPosition = seconds;
    if (!m_pipeline->Seek(seconds)) {
        Log::Warning("VideoPlayer: the seek to " + std::to_string(seconds) + " s was refused: " + m_url);
        m_seekInFlight = false;
        return;
    }
    m_seekInFlight = true;
}

std::uint64_t VideoPlayer::FrameCount() const {
    if (m_length <= 0 || m_frameRate <= 0)
        return 0;
    return static_cast<std::uint64_t>(std::llround(m_length * m_frameRate));
}

std::int64_t VideoPlayer::Frame() const {
    if (m_frameRate <= 0)
        return 0;
    double t = m_frameTime;
    if (m_queuedSeek || (m_seekInFlight && !m_seekSilent) || m_pendingSeek || t < 0)
        t = Time();
    auto frame = static_cast<std::int64_t>(std::floor(t * m_frameRate + 1e-6));
    if (const std::uint64_t count = FrameCount(); count > 0)
        frame = std::min(frame, static_cast<std::int64_t>(count) - 1);
    return std::max<std::int64_t>(frame, 0);
}

// ---- audio ----

void VideoPlayer::SetControlledAudioTrackCount(std::uint16_t count) {
    if (count > kMaxControlledAudioTracks) {
        Log::Warning("VideoPlayer: at most " + std::to_string(kMaxControlledAudioTracks) +
                     " audio tracks can be controlled; asked for " + std::to_string(count));
        count = kMaxControlledAudioTracks;
    }
    m_trackEnabled.resize(count, true);
    m_trackSources.resize(count);
}

void VideoPlayer::EnableAudioTrack(std::uint16_t track, bool enabled) {
    if (track >= m_trackEnabled.size()) {
        Log::Warning("VideoPlayer: audio track " + std::to_string(track) + " is not controlled (" +
                     std::to_string(m_trackEnabled.size()) + " controlled tracks)");
        return;
    }
    m_trackEnabled[track] = enabled;
}

bool VideoPlayer::IsAudioTrackEnabled(std::uint16_t track) const {
    return track < m_trackEnabled.size() && m_trackEnabled[track];
}

void VideoPlayer::SetTargetAudioSource(std::uint16_t track, AudioSource* source) {
    if (track >= m_trackSources.size()) {
        Log::Warning("VideoPlayer: audio track " + std::to_string(track) + " is not controlled (" +
                     std::to_string(m_trackSources.size()) + " controlled tracks); no source routed");
        return;
    }
    m_trackSources[track] = Ref<AudioSource>(source);
}

AudioSource* VideoPlayer::GetTargetAudioSource(std::uint16_t track) const {
    return track < m_trackSources.size() ? m_trackSources[track].Get() : nullptr;
}

int VideoPlayer::AudibleAudioTrack() const {
    if (m_audioMode == eVideoAudioOutputMode::None)
        return -1;
    for (std::size_t i = 0; i < m_trackEnabled.size(); ++i)
        if (m_trackEnabled[i]) {
            // A track the video does not have is silence, not another track.
            if (m_phase == ePhase::Prepared && i >= m_audioTrackCount)
                return -1;
            return static_cast<int>(i);
        }
    return -1;
}

void VideoPlayer::ApplyAudio() {
    if (!m_pipeline)
        return;
    const int track = AudibleAudioTrack();
    float volume = 0.0f;
    // Nothing is heard before the tracks are known: sound that passes the
    // volume stage during the preroll is what plays first.
    if (track >= 0 && m_phase == ePhase::Prepared) {
        if (m_audioMode == eVideoAudioOutputMode::Direct)
            volume = 1.0f;
        else if (AudioSource* s = m_trackSources[static_cast<std::size_t>(track)].Get())
            volume = s->EffectiveVolume();
    }
    if (track != m_appliedTrack && track >= 0 && m_pipeline->SelectAudioStream(track) &&
        m_phase == ePhase::Prepared)
        FlushAfterSwitch();
    if (track != m_appliedTrack || volume != m_appliedVolume)
        m_pipeline->SetVolume(volume, volume <= 0.0f);
    m_appliedTrack = track;
    m_appliedVolume = volume;
}

// Drops the sound of the old track that is already on its way by seeking to
// where playback is; a seek under way does that already when made again.
void VideoPlayer::FlushAfterSwitch() {
    if (m_seekInFlight) {
        if (!m_queuedSeek)
            m_queuedSeek = m_seekTarget;
        return;
    }
    IssueSeek(Time(), true);
}

void VideoPlayer::DriveSources(eSourceAction action) {
    for (auto& ref : m_trackSources)
        if (AudioSource* s = ref.Get()) {
            switch (action) {
            case eSourceAction::Play:
                s->Play();
                break;
            case eSourceAction::Pause:
                s->Pause();
                break;
            case eSourceAction::Stop:
                s->Stop();
                break;
            }
        }
}

// ---- what the pipeline reports ----

void VideoPlayer::OnFrameBegin() {
    if (m_pendingError) {
        const std::string message = std::move(*m_pendingError);
        m_pendingError.reset();
        m_errorReported = true;
        m_target = eTarget::Stopped;
        Log::Info("VideoPlayer: " + message + (m_url.empty() ? "" : ": " + m_url));
        errorReceived.Invoke(message);
        return;
    }
    if (!m_pipeline)
        return;
    const std::uint64_t generation = m_generation;

    UploadFrame();
    if (m_awaitingFirstFrame && m_frameTime >= 0) {
        m_awaitingFirstFrame = false;
        CompletePreparation();
    }

    while (m_pipeline && generation == m_generation) {
        auto message = m_pipeline->PopMessage();
        if (!message)
            break;
        Handle(*message);
    }
    if (!m_pipeline || generation != m_generation)
        return;
    if (m_startFailed && !m_errorReported) {
        Fail("The video could not be played", "the pipeline refused to start");
        return;
    }
    ApplyAudio();
}

void VideoPlayer::UploadFrame() {
    double frameTime = -1.0;
    if (m_pipeline->TakeFrame(*Texture(), frameTime))
        m_frameTime = frameTime;
#if !defined(__EMSCRIPTEN__) // the page's pipeline (the browser's video) has no such request
    // A renderer that scales frames on the CPU gets them at the size it
    // draws them where that is smaller than the video's own: GStreamer
    // scales the I420 planes for less than the renderer spends converting
    // every pixel of the large frame and scaling it down.
    const engine::Texture& frame = *Texture();
    const int w = frame.WantedWidth();
    const int h = frame.WantedHeight();
    if (w > 0 && h > 0 && w < m_width && h < m_height)
        m_pipeline->SetFrameSize(w, h);
    else
        m_pipeline->SetFrameSize(0, 0);
#endif
}

void VideoPlayer::Handle(const PipelineMessage& message) {
    using eKind = PipelineMessage::eKind;
    switch (message.kind) {
    case eKind::AsyncDone:
        // The frame of a preroll or a seek comes before its AsyncDone: show it
        // before telling anyone.
        UploadFrame();
        if (m_phase == ePhase::Preparing && !m_awaitingFirstFrame) {
            // The first frame is normally here already: it came with the preroll.
            if (waitForFirstFrame && m_frameTime < 0 && m_pipeline->VideoStreamCount() > 0) {
                m_awaitingFirstFrame = true;
                return;
            }
            CompletePreparation();
        } else if (m_seekInFlight) {
            m_seekInFlight = false;
            const bool silent = m_seekSilent;
            m_seekSilent = false;
            if (m_queuedSeek) {
                const double next = *m_queuedSeek;
                m_queuedSeek.reset();
                IssueSeek(next, false);
            } else if (!silent) {
                seekCompleted.Invoke();
            }
        }
        break;
    case eKind::Playing:
        if (m_startedPending && m_target == eTarget::Playing) {
            m_startedPending = false;
            started.Invoke();
        }
        break;
    case eKind::EndOfStream:
        if (m_phase != ePhase::Prepared || m_ended)
            break;
        if (isLooping) {
            const std::uint64_t generation = m_generation;
            loopPointReached.Invoke();
            if (generation == m_generation && m_pipeline && isLooping && m_target == eTarget::Playing)
                IssueSeek(0.0, true);
            break;
        }
        m_ended = true;
        m_target = eTarget::Paused;
        m_pipelinePlaying = false;
        m_pipeline->Pause();
        DriveSources(eSourceAction::Pause);
        loopPointReached.Invoke();
        break;
    case eKind::Error:
        Fail(message.text, message.detail);
        break;
    case eKind::FrameDropped:
        frameDropped.Invoke();
        break;
    case eKind::Buffering:
        if (message.percent < 100) {
            if (!m_buffering) {
                m_buffering = true;
                if (m_pipelinePlaying) {
                    m_pipelinePlaying = false;
                    m_pipeline->Pause();
                }
            }
        } else if (m_buffering) {
            m_buffering = false;
            if (m_target == eTarget::Playing && m_phase == ePhase::Prepared && !m_ended)
                StartPipeline();
        }
        break;
    case eKind::DurationChanged:
        if (auto d = m_pipeline->Duration())
            m_length = *d;
        break;
    case eKind::ClockLost:
        if (m_pipelinePlaying) {
            m_pipeline->Pause();
            m_pipeline->Play();
        }
        break;
    }
}

void VideoPlayer::CompletePreparation() {
    m_phase = ePhase::Prepared;
    const detail::VideoFormat format = m_pipeline->Format();
    m_width = format.width;
    m_height = format.height;
    m_frameRate = static_cast<float>(format.frameRate);
    m_length = m_pipeline->Duration().value_or(0.0);
    m_audioTrackCount = static_cast<std::uint16_t>(std::max(0, m_pipeline->AudioStreamCount()));
    ApplyAudio();
    if (m_pendingSeek) {
        const double t = std::min(*m_pendingSeek, m_length > 0 ? m_length : *m_pendingSeek);
        m_pendingSeek.reset();
        IssueSeek(t, false);
    }
    const std::uint64_t generation = m_generation;
    prepareCompleted.Invoke();
    if (generation != m_generation || !m_pipeline)
        return;
    if (m_target == eTarget::Playing)
        StartPipeline();
}

void VideoPlayer::Fail(const std::string& message, const std::string& detail) {
    if (m_errorReported)
        return;
    m_errorReported = true;
    Log::Info("VideoPlayer: " + message + ": " + m_url + " (" + detail + ")");
    ReleasePipeline();
    m_phase = ePhase::Failed;
    // The request that failed is over: preparing again does not start playback.
    m_target = eTarget::Stopped;
    errorReceived.Invoke(message);
}

} // namespace engine
