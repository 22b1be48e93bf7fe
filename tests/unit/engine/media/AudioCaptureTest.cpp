/*
 * Feeds synthesized 16-bit sound into an AudioCapture and checks the level, pitch and length it
 * reports. Tones computes the input, so expected values follow from arithmetic and no recording is
 * needed. Tests fill captures of their own through Append, then query the latest seconds through
 * DominantTone, ToneAmplitude, Rms or Last.
 */
#include "engine/media/AudioCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using namespace engine;

namespace {

constexpr int kRate = 48000;

// `seconds` of a sum of sines, as interleaved 16-bit frames of `channels`.
std::vector<std::int16_t> Tones(const std::vector<std::pair<double, double>>& hzAmplitude, double seconds,
                                int channels = 1) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::int16_t> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        double v = 0;
        // Amplitudes are fractions of full scale and add up; the sum has to stay within 1 so that
        // v * 32767 fits 16 bits.
        for (auto [hz, a] : hzAmplitude)
            v += a * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate);
        for (int c = 0; c < channels; ++c)
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<std::int16_t>(std::lround(v * 32767));
    }
    return out;
}

// In the windows queried below, these tones complete whole cycles (440 Hz makes 110 in 0.25 s), so
// they barely leak into one another.
const std::vector<double> kCandidates{440, 660, 880, 1100};

} // namespace

TEST(AudioCaptureTest, TellsWhichCandidateToneIsLoudest) {
    struct Case {
        std::vector<std::pair<double, double>> tones;
        double expected;
    };
    const Case cases[] = {
        {{{440, 0.125}}, 440},
        {{{660, 0.125}}, 660},
        {{{880, 0.125}}, 880},
        {{{1100, 0.125}}, 1100},
        // A louder tone wins over a quieter neighbour.
        {{{660, 0.05}, {880, 0.2}}, 880},
    };
    for (const Case& c : cases) {
        AudioCapture cap;
        const auto pcm = Tones(c.tones, 0.5);
        cap.Append(pcm.data(), pcm.size(), 1, kRate);
        const auto tone = cap.DominantTone(kCandidates, 0.25);
        ASSERT_TRUE(tone.has_value()) << c.expected;
        EXPECT_EQ(*tone, c.expected);
    }
}

TEST(AudioCaptureTest, MeasuresToneAmplitudeAndLevel) {
    AudioCapture cap;
    const auto pcm = Tones({{660, 0.25}}, 0.5);
    cap.Append(pcm.data(), pcm.size(), 1, kRate);
    EXPECT_NEAR(cap.ToneAmplitude(660, 0.4), 0.25, 0.01);
    EXPECT_LT(cap.ToneAmplitude(440, 0.4), 0.005);
    // A sine of amplitude A has an RMS of A / sqrt(2), here about 0.177.
    EXPECT_NEAR(cap.Rms(0.4), 0.25 / std::sqrt(2.0), 0.005);
}

TEST(AudioCaptureTest, SilenceHasNoDominantTone) {
    AudioCapture cap;
    std::vector<std::int16_t> zeros(kRate / 2, 0);
    cap.Append(zeros.data(), zeros.size(), 1, kRate);
    EXPECT_DOUBLE_EQ(cap.Seconds(), 0.5);
    EXPECT_FALSE(cap.DominantTone(kCandidates, 0.25).has_value());
    EXPECT_EQ(cap.Rms(0.25), 0.0);
    // And nothing captured at all.
    AudioCapture empty;
    EXPECT_FALSE(empty.DominantTone(kCandidates, 0.25).has_value());
    EXPECT_EQ(empty.Rms(1.0), 0.0);
}

TEST(AudioCaptureTest, AveragesStereoChannelsIntoOne) {
    AudioCapture cap;
    // Left carries the tone, right is silent: the mono mix has half of it.
    const auto tone = Tones({{880, 0.5}}, 0.25);
    std::vector<std::int16_t> stereo(tone.size() * 2, 0);
    for (std::size_t i = 0; i < tone.size(); ++i)
        stereo[2 * i] = tone[i];
    // The count is in frames, not samples: 12000 frames for the 24000 interleaved values.
    cap.Append(stereo.data(), tone.size(), 2, kRate);
    EXPECT_DOUBLE_EQ(cap.Seconds(), 0.25);
    EXPECT_NEAR(cap.ToneAmplitude(880, 0.2), 0.25, 0.01);
}

TEST(AudioCaptureTest, KeepsOnlyTheMostRecentSoundAndRestartsOnANewRate) {
    AudioCapture cap(1.0);
    const auto first = Tones({{440, 0.125}}, 2.0);
    const auto second = Tones({{1100, 0.125}}, 1.0);
    cap.Append(first.data(), first.size(), 1, kRate);
    cap.Append(second.data(), second.size(), 1, kRate);
    // Seconds counts what was appended, 2 + 1, not what is still held.
    EXPECT_DOUBLE_EQ(cap.Seconds(), 3.0);
    EXPECT_LE(cap.Last(10.0).size(), static_cast<std::size_t>(kRate * 1.5));
    // The last 0.9 s lie wholly inside the second tone, so the longer 440 Hz tone must not win.
    EXPECT_EQ(cap.DominantTone(kCandidates, 0.9), 1100.0);

    const auto other = Tones({{660, 0.125}}, 0.5);
    cap.Append(other.data(), other.size(), 1, 44100);
    EXPECT_EQ(cap.SampleRate(), 44100);
    // The total starts again with this block: 24000 frames at 44100 Hz are about 0.544 s.
    EXPECT_DOUBLE_EQ(cap.Seconds(), static_cast<double>(other.size()) / 44100);
    EXPECT_EQ(cap.Last(10.0).size(), other.size());

    cap.Clear();
    // Clear resets the running total as well as the samples.
    EXPECT_EQ(cap.Seconds(), 0.0);
    EXPECT_TRUE(cap.Last(1.0).empty());
}
