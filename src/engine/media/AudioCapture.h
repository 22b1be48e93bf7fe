#pragma once
// AudioCapture: a sound output that keeps what it is given instead of
// playing it, so that a test (or a diagnostic) can tell what would have been
// heard. A player whose sound goes to a capture delivers it here from its
// streaming thread, in real time, as it would reach a loudspeaker.
//
// Samples are kept as mono floats (-1..1; channels are averaged), the most
// recent `maxSeconds` of them; sound at a new sample rate starts the record
// afresh. Every member is safe from any thread.
//
// The analysis works on the most recent stretch of sound: its RMS level, the
// amplitude of one frequency (a Goertzel filter over a Hann window), and
// which of a few candidate tones is the loudest.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace engine {

class AudioCapture {
  public:
    explicit AudioCapture(double maxSeconds = 20.0) : m_maxSeconds(maxSeconds) {}
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Interleaved signed 16-bit samples: `frames` frames of `channels` each.
    void Append(const std::int16_t* interleaved, std::size_t frames, int channels, int sampleRate);
    // Mono samples, -1..1.
    void AppendMono(const float* samples, std::size_t count, int sampleRate);
    // Forgets everything captured so far.
    void Clear();

    // Rate of the captured sound; 0 before anything arrived.
    int SampleRate() const;
    // Seconds of sound delivered since the capture was made or cleared
    // (including what was dropped to stay within maxSeconds).
    double Seconds() const;
    // The most recent `seconds` of sound (less when less was captured).
    std::vector<float> Last(double seconds) const;

    // Root mean square of the most recent `seconds`; 0 when nothing was captured.
    double Rms(double seconds) const;
    // Amplitude (peak, 0..1) of the `hz` component in the most recent `seconds`.
    double ToneAmplitude(double hz, double seconds) const;
    // The candidate frequency with the largest amplitude in the most recent
    // `seconds`, or nothing when none reaches `minAmplitude` (silence).
    std::optional<double> DominantTone(const std::vector<double>& candidates, double seconds,
                                       double minAmplitude = 0.01) const;

    // The same measures over a given buffer (used by the members above).
    static double RmsOf(const std::vector<float>& samples);
    static double ToneAmplitudeOf(const std::vector<float>& samples, double hz, int sampleRate);

  private:
    void TrimLocked();

    const double m_maxSeconds;
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    int m_rate = 0;
    std::uint64_t m_total = 0; // mono samples since the last Clear
};

} // namespace engine
