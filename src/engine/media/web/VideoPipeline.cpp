// The pipeline on the page: a video element fed through Media Source
// Extensions with the picture and only the chosen audio track (WebVideo.js).
// The element plays its own sound and shows its own picture: the player's
// texture only takes the picture's size (transparent pixels), and the web
// backend shows the element under the canvas where that texture is drawn
// (PageVideoShownBy). Everything runs on the main thread, where the element
// lives; nothing here waits for the network or the disk.

#include "engine/media/VideoPipeline.h"

#include "engine/core/FrameWake.h"
#include "engine/media/web/WebVideo.h"
#include "engine/render/Texture.h"

#include <emscripten/emscripten.h>

#include <array>
#include <atomic>
#include <unordered_map>

namespace engine::detail {

namespace {

std::atomic<int> g_live{0};

// The texture each live pipeline's picture stands for, by the texture's address.
std::unordered_map<const Texture*, int>& PageVideos() {
    static std::unordered_map<const Texture*, int> videos;
    return videos;
}

void ForgetPageVideo(int id) {
    std::erase_if(PageVideos(), [id](const auto& entry) { return entry.second == id; });
}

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

int PageVideoShownBy(const Texture* texture) {
    const auto it = PageVideos().find(texture);
    return it == PageVideos().end() ? 0 : it->second;
}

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
        ForgetPageVideo(m_shared->id);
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
    if (!bc_video_frame(m_shared->id, frame.data()))
        return false;
    const int w = static_cast<int>(frame[0]);
    const int h = static_cast<int>(frame[1]);
    // Only the size: the picture is the element's, shown by the page.
    if (texture.Width() != w || texture.Height() != h || texture.Format() != ePixelFormat::Rgba)
        texture.Resize(w, h);
    if (PageVideoShownBy(&texture) != m_shared->id) {
        ForgetPageVideo(m_shared->id);
        PageVideos()[&texture] = m_shared->id;
    }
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
        case kError: {
            // "text" or "text\ndetail"
            const std::string all = text.data();
            const auto cut = all.find('\n');
            if (cut == std::string::npos)
                return PipelineMessage{eKind::Error, all, all};
            return PipelineMessage{eKind::Error, all.substr(0, cut), all.substr(cut + 1)};
        }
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
