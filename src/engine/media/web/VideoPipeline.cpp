// The pipeline on the page: a video element fed through Media Source
// Extensions with the picture and only the chosen audio track (WebVideo.js).
// The element plays its own sound; each new picture is copied into the
// player's texture at the next frame. Everything runs on the main thread,
// where the element lives; nothing here waits for the network or the disk.

#include "engine/media/VideoPipeline.h"

#include "engine/core/FrameWake.h"
#include "engine/media/web/WebVideo.h"
#include "engine/render/Texture.h"

#include <emscripten/emscripten.h>

#include <array>
#include <atomic>

namespace engine::detail {

namespace {

std::atomic<int> g_live{0};

enum eEventKind { kAsyncDone = 0, kPlaying = 1, kEnded = 2, kError = 3, kDuration = 6 };

struct State {
    double position = -1;
    double duration = -1;
    int width = 0;
    int height = 0;
    double fps = 0;
    int audioCount = 0;
    int videoCount = 0;
};

State Read(int id) {
    std::array<double, 8> v{};
    bc_video_state(id, v.data());
    return {v[0],
            v[1],
            static_cast<int>(v[2]),
            static_cast<int>(v[3]),
            v[4],
            static_cast<int>(v[5]),
            static_cast<int>(v[6])};
}

} // namespace

struct VideoPipeline::Shared {
    int id = 0;
    int wantedAudio = 0;
    double volume = 1.0;
    bool mute = false;
};

std::string VideoPipeline::ToUri(const std::string& urlOrPath) {
    if (urlOrPath.find("://") != std::string::npos)
        return urlOrPath;
    if (!urlOrPath.empty() && urlOrPath.front() == '/')
        return "file://" + urlOrPath;
    return "file:///" + urlOrPath;
}

std::unique_ptr<VideoPipeline> VideoPipeline::Create(const Options& options, std::string& error) {
    if (options.uri.empty()) {
        error = "No video source is set";
        return nullptr;
    }
    std::unique_ptr<VideoPipeline> pipeline(new VideoPipeline());
    pipeline->m_shared = std::make_shared<Shared>();
    // The element starts reading at once; the audio track chosen before
    // preparing is passed again by SelectAudioStream before the MP4's
    // tracks are known, so the first one stands in until then.
    pipeline->m_shared->id = bc_video_create(options.uri.c_str(), 0);
    ++g_live;
    return pipeline;
}

VideoPipeline::~VideoPipeline() {
    if (m_shared) {
        bc_video_destroy(m_shared->id);
        --g_live;
    }
}

int VideoPipeline::LivePipelines() {
    return g_live.load();
}

bool VideoPipeline::Pause() {
    return bc_video_pause(m_shared->id) != 0;
}

bool VideoPipeline::Play() {
    return bc_video_play(m_shared->id) != 0;
}

bool VideoPipeline::Seek(double seconds) {
    return bc_video_seek(m_shared->id, seconds) != 0;
}

std::optional<double> VideoPipeline::Position() const {
    const State s = Read(m_shared->id);
    if (s.position < 0)
        return std::nullopt;
    return s.position;
}

std::optional<double> VideoPipeline::Duration() const {
    const State s = Read(m_shared->id);
    if (s.duration <= 0)
        return std::nullopt;
    return s.duration;
}

int VideoPipeline::AudioStreamCount() const {
    return Read(m_shared->id).audioCount;
}

int VideoPipeline::VideoStreamCount() const {
    return Read(m_shared->id).videoCount;
}

VideoFormat VideoPipeline::Format() const {
    const State s = Read(m_shared->id);
    return {s.width, s.height, s.fps};
}

bool VideoPipeline::SelectAudioStream(int index) {
    if (index < 0)
        return false;
    m_shared->wantedAudio = index;
    return bc_video_select_audio(m_shared->id, index) != 0;
}

void VideoPipeline::SetVolume(double volume, bool mute) {
    m_shared->volume = volume;
    m_shared->mute = mute;
    bc_video_set_volume(m_shared->id, volume, mute ? 1 : 0);
}

bool VideoPipeline::TakeFrame(Texture& texture, double& streamTime) {
    std::array<double, 3> frame{};
    if (!bc_video_frame(m_shared->id, nullptr, 0, 0, frame.data()))
        return false;
    const int w = static_cast<int>(frame[0]);
    const int h = static_cast<int>(frame[1]);
    if (texture.Width() != w || texture.Height() != h)
        texture.Resize(w, h);
    auto& pixels = texture.MutablePixels();
    if (!bc_video_frame(m_shared->id, pixels.data(), w, h, frame.data()))
        return false;
    streamTime = frame[2];
    return true;
}

std::optional<PipelineMessage> VideoPipeline::PopMessage() {
    std::array<char, 512> text{};
    while (true) {
        const int kind = bc_video_pop_event(m_shared->id, text.data(), static_cast<int>(text.size()));
        using eKind = PipelineMessage::eKind;
        switch (kind) {
        case -1:
            return std::nullopt;
        case kAsyncDone:
            return PipelineMessage{eKind::AsyncDone, {}, {}};
        case kPlaying:
            return PipelineMessage{eKind::Playing, {}, {}};
        case kEnded:
            return PipelineMessage{eKind::EndOfStream, {}, {}};
        case kError:
            return PipelineMessage{eKind::Error, text.data(), text.data()};
        case kDuration:
            return PipelineMessage{eKind::DurationChanged, {}, {}};
        default:
            continue;
        }
    }
}

} // namespace engine::detail

extern "C" EMSCRIPTEN_KEEPALIVE void bc_media_wake() {
    engine::FrameWake::Post();
}
