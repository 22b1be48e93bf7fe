/*
 * Starts playback at the first frame if asked, and computes the gain, clamped to 0..1.
 */
#include "engine/media/AudioSource.h"

#include <algorithm>

namespace engine {

void AudioSource::OnStart() {
    if (playOnAwake)
        Play();
}

float AudioSource::EffectiveVolume() const {
    if (!m_playing || mute || !IsActiveAndEnabled())
        return 0.0f;
    return std::clamp(volume, 0.0f, 1.0f);
}

} // namespace engine
