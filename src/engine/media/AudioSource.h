#pragma once
// AudioSource: where a video's audio track is heard. A VideoPlayer in the
// AudioSource output mode routes a track to a source
// (VideoPlayer::SetTargetAudioSource); the routed track is heard while the
// source plays, at its volume, unless it is muted.
//
// The player drives the sources routed to it: its Play, Pause and Stop
// play, pause and stop them too. Pausing or stopping a source by itself
// silences it while the video goes on.

#include "engine/core/Component.h"

namespace engine {

class AudioSource : public Component {
  public:
    float volume = 1.0f; // 0..1
    bool mute = false;
    bool playOnAwake = true; // play at its first frame

    void Play() { m_playing = true; }
    void Pause() { m_playing = false; }
    void UnPause() { m_playing = true; }
    void Stop() { m_playing = false; }
    bool IsPlaying() const { return m_playing; }

    // The gain a track routed here is heard with now: 0 while paused,
    // stopped, muted, disabled or on an inactive node.
    float EffectiveVolume() const;

  private:
    void OnStart() override;
    bool m_playing = false;
};

} // namespace engine
