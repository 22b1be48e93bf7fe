// The page has no GStreamer: until the web video player (a video element
// fed by Media Source Extensions) comes, a pipeline cannot be made, and
// the player reports that as the error of Prepare / Play.

#include "engine/media/VideoPipeline.h"

namespace engine::detail {

struct VideoPipeline::Shared {};

std::string VideoPipeline::ToUri(const std::string& urlOrPath) {
    return urlOrPath;
}

std::unique_ptr<VideoPipeline> VideoPipeline::Create(const Options&, std::string& error) {
    error = "video cannot be played in the browser yet";
    return nullptr;
}

VideoPipeline::~VideoPipeline() = default;

int VideoPipeline::LivePipelines() {
    return 0;
}

bool VideoPipeline::Pause() {
    return false;
}

bool VideoPipeline::Play() {
    return false;
}

bool VideoPipeline::Seek(double) {
    return false;
}

std::optional<double> VideoPipeline::Position() const {
    return std::nullopt;
}

std::optional<double> VideoPipeline::Duration() const {
    return std::nullopt;
}

int VideoPipeline::AudioStreamCount() const {
    return 0;
}

int VideoPipeline::VideoStreamCount() const {
    return 0;
}

VideoFormat VideoPipeline::Format() const {
    return {};
}

bool VideoPipeline::SelectAudioStream(int) {
    return false;
}

void VideoPipeline::SetVolume(double, bool) {}

bool VideoPipeline::TakeFrame(Texture&, double&) {
    return false;
}

std::optional<PipelineMessage> VideoPipeline::PopMessage() {
    return std::nullopt;
}

} // namespace engine::detail
