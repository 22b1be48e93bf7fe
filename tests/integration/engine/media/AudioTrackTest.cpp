// Which audio track is heard: each track of the test videos is a tone of its
// own, and the player's sound goes into a capture, so the dominant tone of
// the capture tells the track.

#include "VideoTestSupport.h"

#include "engine/media/AudioCapture.h"
#include "engine/media/AudioOutput.h"
#include "engine/media/AudioSource.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

using namespace engine;
using namespace videotest;

namespace {

// Sound analysed: the most recent stretch, once this much has been heard.
constexpr double kListen = 0.8;
constexpr double kWindow = 0.4;

struct TrackCase {
    const char* file;
    std::uint16_t tracks;
    std::uint16_t enabled;
};

std::string CaseName(const ::testing::TestParamInfo<TrackCase>& info) {
    return std::string(info.param.tracks == 3 ? "ThreeTracks" : "FourTracks") + "_Track" +
           std::to_string(info.param.enabled);
}

} // namespace

class AudioTrackTest : public VideoTest {
  protected:
    // A player on `file` with its sound going into `capture`, in the
    // AudioSource mode with `tracks` controlled tracks, none enabled yet.
    VideoPlayer& AddRoutedPlayer(const char* file, std::uint16_t tracks, Notifications& n) {
        VideoPlayer& p = AddPlayer(Media(file), &n);
        p.SetAudioCapture(capture);
        p.SetAudioOutputMode(eVideoAudioOutputMode::AudioSource);
        p.SetControlledAudioTrackCount(tracks);
        for (std::uint16_t i = 0; i < tracks; ++i)
            p.EnableAudioTrack(i, false);
        source = &p.GetNode().AddComponent<AudioSource>();
        source->playOnAwake = false;
        return p;
    }

    // Enables only `track` and routes it to the source.
    void Choose(VideoPlayer& p, std::uint16_t track) {
        for (std::uint16_t i = 0; i < p.ControlledAudioTrackCount(); ++i)
            p.EnableAudioTrack(i, i == track);
        p.SetTargetAudioSource(track, source);
    }

    bool PlayAndListen(VideoPlayer& p, Notifications& n) {
        p.Play();
        return RunFor([&] { return capture->Seconds() >= kListen || n.errors > 0; }, 10) && n.errors == 0;
    }

    // Listens in fresh stretches of kWindow seconds until `heard` holds for
    // one of them, or `seconds` have passed.
    bool ListenUntil(const std::function<bool()>& heard, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            capture->Clear();
            if (!RunFor([&] { return capture->Seconds() >= kWindow; }, seconds))
                return false;
            if (heard())
                return true;
        }
        return false;
    }

    std::shared_ptr<AudioCapture> capture = std::make_shared<AudioCapture>();
    AudioSource* source = nullptr;
};

class EnabledTrackTest : public AudioTrackTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(EnabledTrackTest, OnlyTheEnabledTrackIsHeard) {
    const TrackCase c = GetParam();
    Notifications n;
    VideoPlayer& p = AddRoutedPlayer(c.file, c.tracks, n);
    Choose(p, c.enabled);
    ASSERT_TRUE(PlayAndListen(p, n)) << n.lastError;
    EXPECT_EQ(p.AudioTrackCount(), c.tracks);
    EXPECT_EQ(p.AudibleAudioTrack(), c.enabled);

    const double expected = kTrackTones[c.enabled];
    EXPECT_EQ(capture->DominantTone(kTrackTones, kWindow), expected);
    const double level = capture->ToneAmplitude(expected, kWindow);
    EXPECT_GT(level, 0.05);
    // The other tracks are not mixed in.
    for (double other : kTrackTones) {
        if (other != expected) {
            EXPECT_LT(capture->ToneAmplitude(other, kWindow), level * 0.05) << other << " Hz";
        }
    }
    // And the track was the one heard from the start.
    const auto all = capture->Last(kListen);
    const std::vector<float> start(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 4));
    EXPECT_LT(
        AudioCapture::ToneAmplitudeOf(start, kTrackTones[c.enabled == 0 ? 1 : 0], capture->SampleRate()),
        0.01);
}

INSTANTIATE_TEST_SUITE_P(TestVideos, EnabledTrackTest,
                         ::testing::Values(TrackCase{"tracks3.mp4", 3, 0}, TrackCase{"tracks3.mp4", 3, 1},
                                           TrackCase{"tracks3.mp4", 3, 2}, TrackCase{"tracks4.mp4", 4, 0},
                                           TrackCase{"tracks4.mp4", 4, 1}, TrackCase{"tracks4.mp4", 4, 2},
                                           TrackCase{"tracks4.mp4", 4, 3}),
                         CaseName);

TEST_F(AudioTrackTest, SilenceWhenNothingAudibleIsRouted) {
    struct Case {
        const char* name;
        std::function<void(VideoPlayer&, AudioSource&)> setup;
    };
    const Case cases[] = {
        {"no track enabled", [](VideoPlayer&, AudioSource&) {}},
        {"enabled track's source muted",
         [this](VideoPlayer& p, AudioSource& s) {
             Choose(p, 1);
             s.mute = true;
         }},
        {"enabled track's source at volume 0",
         [this](VideoPlayer& p, AudioSource& s) {
             Choose(p, 1);
             s.volume = 0.0f;
         }},
        {"enabled track without a source", [](VideoPlayer& p, AudioSource&) { p.EnableAudioTrack(1, true); }},
        {"source routed to a track not heard",
         [](VideoPlayer& p, AudioSource& s) {
             p.EnableAudioTrack(0, true);
             p.SetTargetAudioSource(1, &s);
         }},
        {"output mode None",
         [this](VideoPlayer& p, AudioSource&) {
             Choose(p, 1);
             p.SetAudioOutputMode(eVideoAudioOutputMode::None);
         }},
        {"enabled track the video lacks",
         [this](VideoPlayer& p, AudioSource&) {
             p.SetControlledAudioTrackCount(4);
             Choose(p, 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture->Clear();
        Notifications n;
        VideoPlayer& p = AddRoutedPlayer("tracks3.mp4", 3, n);
        c.setup(p, *source);
        ASSERT_TRUE(PlayAndListen(p, n)) << n.lastError;
        // Sound flowed, and it was silence.
        EXPECT_GE(capture->Seconds(), kListen);
        EXPECT_LT(capture->Rms(kListen), 1e-4);
        p.GetNode().Destroy();
        RunFrames(0.05);
    }
}

TEST_F(AudioTrackTest, TrackVolumeAndPauseFollowChangesWhilePlaying) {
    Notifications n;
    // The long video (same tones), so that it does not end while we listen.
    VideoPlayer& p = AddRoutedPlayer("long.mp4", 3, n);
    Choose(p, 0);
    ASSERT_TRUE(PlayAndListen(p, n)) << n.lastError;
    ASSERT_EQ(capture->DominantTone(kTrackTones, kWindow), kTrackTones[0]);
    const double full = capture->ToneAmplitude(kTrackTones[0], kWindow);

    // Another track: the new one is heard, without the old.
    Choose(p, 2);
    EXPECT_TRUE(ListenUntil(
        [&] {
            return capture->DominantTone(kTrackTones, kWindow) == kTrackTones[2] &&
                   capture->ToneAmplitude(kTrackTones[0], kWindow) < full * 0.05;
        },
        5));

    // Half the volume, half the amplitude.
    source->volume = 0.5f;
    EXPECT_TRUE(ListenUntil(
        [&] { return std::fabs(capture->ToneAmplitude(kTrackTones[2], kWindow) / full - 0.5) < 0.05; }, 5));

    // The source paused by itself: silence while the video goes on.
    source->Pause();
    EXPECT_TRUE(ListenUntil([&] { return capture->Rms(kWindow) < 1e-4; }, 5));
    EXPECT_TRUE(p.IsPlaying());
}

TEST_F(AudioTrackTest, PlayerDrivesTheSourcesRoutedToIt) {
    Notifications n;
    VideoPlayer& p = AddRoutedPlayer("tracks3.mp4", 3, n);
    Choose(p, 1);
    EXPECT_FALSE(source->IsPlaying());
    p.Play();
    EXPECT_TRUE(source->IsPlaying());
    ASSERT_TRUE(RunFor([&] { return capture->Seconds() >= 0.5; }, 10)) << n.lastError;
    EXPECT_EQ(capture->DominantTone(kTrackTones, kWindow), kTrackTones[1]);
    p.Pause();
    EXPECT_FALSE(source->IsPlaying());
    p.Play();
    EXPECT_TRUE(source->IsPlaying());
    p.Stop();
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(AudioTrackTest, InstalledCaptureTakesTheSoundOfPlayersWithoutTheirOwn) {
    struct Restore {
        ~Restore() { AudioOutput::SetCapture(nullptr); }
    } restore;
    AudioOutput::SetCapture(capture);
    EXPECT_EQ(AudioOutput::Current(), eAudioOutput::Capture);

    Notifications n;
    VideoPlayer& p = AddPlayer(Media("tracks4.mp4"), &n); // Direct output, track 0
    p.SetControlledAudioTrackCount(4);
    for (std::uint16_t i = 0; i < 4; ++i)
        p.EnableAudioTrack(i, i == 3);
    ASSERT_TRUE(PlayAndListen(p, n)) << n.lastError;
    EXPECT_EQ(capture->DominantTone(kTrackTones, kWindow), kTrackTones[3]);

    AudioOutput::SetCapture(nullptr);
    EXPECT_NE(AudioOutput::Current(), eAudioOutput::Capture);
}
