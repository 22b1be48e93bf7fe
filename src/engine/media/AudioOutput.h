#pragma once
// AudioOutput: where the players' sound goes. Chosen when a player builds
// its pipeline:
//   Capture       a capture is installed (tests): the sound is delivered
//                 into it, in real time, instead of being played
//   SystemDevice  the system has a sound device: it plays there
//   Discard       there is none: the sound is decoded and dropped, in real
//                 time, so that playback behaves the same
// Whether the system has a sound device is probed once, the first time it
// is asked: an automatic audio sink must reach its ready state with a real
// device behind it. Main thread only.

#include <memory>

namespace engine {

class AudioCapture;

enum class eAudioOutput { SystemDevice, Discard, Capture };

class AudioOutput {
  public:
    // What a pipeline built now sends its sound to.
    static eAudioOutput Current();
    static bool HasSystemDevice();

    // Every pipeline built while a capture is installed delivers into it
    // (a player's own capture, VideoPlayer::SetAudioCapture, comes first).
    // Null goes back to the device.
    static void SetCapture(std::shared_ptr<AudioCapture> capture);
    static const std::shared_ptr<AudioCapture>& Capture();
};

} // namespace engine
