#include "engine/media/AudioCapture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

void AudioCapture::Append(const std::int16_t* interleaved, std::size_t frames, int channels, int sampleRate) {
    if (!interleaved || channels <= 0 || sampleRate <= 0)
        return;
    std::vector<float> mono(frames);
    const float scale = 1.0f / (32768.0f * static_cast<float>(channels));
    for (std::size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += interleaved[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
        mono[f] = static_cast<float>(sum) * scale;
    }
    AppendMono(mono.data(), mono.size(), sampleRate);
}

void AudioCapture::AppendMono(const float* samples, std::size_t count, int sampleRate) {
    if (!samples || sampleRate <= 0)
        return;
    std::lock_guard lock(m_mutex);
    // A new rate starts the record afresh: mixed rates cannot be analysed.
    if (m_rate != sampleRate) {
        m_samples.clear();
        m_total = 0;
        m_rate = sampleRate;
    }
    m_samples.insert(m_samples.end(), samples, samples + count);
    m_total += count;
    TrimLocked();
}

void AudioCapture::TrimLocked() {
    const auto keep = static_cast<std::size_t>(m_maxSeconds * m_rate);
    // Trim in chunks so that appending stays cheap.
    if (m_samples.size() > keep + keep / 2)
        m_samples.erase(m_samples.begin(), m_samples.end() - static_cast<std::ptrdiff_t>(keep));
}

void AudioCapture::Clear() {
    std::lock_guard lock(m_mutex);
    m_samples.clear();
    m_total = 0;
}

int AudioCapture::SampleRate() const {
    std::lock_guard lock(m_mutex);
    return m_rate;
}

double AudioCapture::Seconds() const {
    std::lock_guard lock(m_mutex);
    return m_rate > 0 ? static_cast<double>(m_total) / m_rate : 0.0;
}

std::vector<float> AudioCapture::Last(double seconds) const {
    std::lock_guard lock(m_mutex);
    const auto want = static_cast<std::size_t>(std::max(0.0, seconds) * m_rate);
    const std::size_t n = std::min(want, m_samples.size());
    return {m_samples.end() - static_cast<std::ptrdiff_t>(n), m_samples.end()};
}

double AudioCapture::Rms(double seconds) const {
    return RmsOf(Last(seconds));
}

double AudioCapture::ToneAmplitude(double hz, double seconds) const {
    return ToneAmplitudeOf(Last(seconds), hz, SampleRate());
}

std::optional<double> AudioCapture::DominantTone(const std::vector<double>& candidates, double seconds,
                                                 double minAmplitude) const {
    const std::vector<float> samples = Last(seconds);
    const int rate = SampleRate();
    std::optional<double> best;
    double bestAmplitude = minAmplitude;
    for (double hz : candidates) {
        const double a = ToneAmplitudeOf(samples, hz, rate);
        if (a >= bestAmplitude) {
            bestAmplitude = a;
            best = hz;
        }
    }
    return best;
}

double AudioCapture::RmsOf(const std::vector<float>& samples) {
    if (samples.empty())
        return 0.0;
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Goertzel filter at `hz` over a Hann window; the result is scaled so that a
// pure sine of amplitude A at exactly `hz` gives A.
double AudioCapture::ToneAmplitudeOf(const std::vector<float>& samples, double hz, int sampleRate) {
    const std::size_t n = samples.size();
    if (n < 2 || sampleRate <= 0 || hz <= 0)
        return 0.0;
    const double w = 2.0 * std::numbers::pi * hz / sampleRate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0, windowSum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double win = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                static_cast<double>(n - 1));
        windowSum += win;
        const double s = win * samples[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(0.0, power)) / windowSum;
}

} // namespace engine
