// Where the players' sound goes on the page. The page's video element
// plays its own sound; until the web video player comes, no pipeline is
// built here, so there is no system device to probe.

#include "engine/media/AudioOutput.h"

namespace engine {

namespace {

std::shared_ptr<AudioCapture>& InstalledCapture() {
    static std::shared_ptr<AudioCapture> capture;
    return capture;
}

} // namespace

bool AudioOutput::HasSystemDevice() {
    return false;
}

eAudioOutput AudioOutput::Current() {
    return InstalledCapture() ? eAudioOutput::Capture : eAudioOutput::Discard;
}

void AudioOutput::SetCapture(std::shared_ptr<AudioCapture> capture) {
    InstalledCapture() = std::move(capture);
}

const std::shared_ptr<AudioCapture>& AudioOutput::Capture() {
    return InstalledCapture();
}

} // namespace engine
