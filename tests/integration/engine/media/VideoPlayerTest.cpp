// VideoPlayer on real GStreamer with the generated test videos: preparing,
// frames, time and seeking, the end, errors, and letting the pipeline go.

#include "VideoTestSupport.h"

#include "engine/core/Log.h"
#include "engine/media/AudioCapture.h"
#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

using namespace engine;
using namespace videotest;

namespace {

// The test videos' picture (tests/media/make-test-videos) is a pattern of
// eight vertical colour bars, an eighth of the width each. Half-way down
// the upper part, bars 2 to 5 are magenta, blue, yellow and green in every
// frame; only the edge bars, the band lower down and the counter change.
// A frame is that pattern when each bar's centre is its colour (within
// what H.264's colour subsampling changes) and every pixel is opaque.
::testing::AssertionResult ShowsTheTestPattern(const Texture& t) {
    struct Bar {
        int index;
        const char* name;
        int r, g, b;
    };
    const Bar bars[] = {{2, "magenta", 255, 0, 255},
                        {3, "blue", 0, 0, 255},
                        {4, "yellow", 255, 255, 0},
                        {5, "green", 0, 255, 0}};
    if (t.Width() < 16 || t.Height() < 16)
        return ::testing::AssertionFailure() << "no picture: " << t.Width() << "x" << t.Height();
    const auto px = t.RgbaPixels();
    for (std::size_t i = 3; i < px.size(); i += 4)
        if (px[i] != 255)
            return ::testing::AssertionFailure() << "pixel " << i / 4 << " is not opaque";
    const int y = t.Height() / 3;
    for (const Bar& bar : bars) {
        const int x = t.Width() * (2 * bar.index + 1) / 16;
        const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * t.Width() + x) * 4];
        const int distance = std::abs(p[0] - bar.r) + std::abs(p[1] - bar.g) + std::abs(p[2] - bar.b);
        if (distance > 60)
            return ::testing::AssertionFailure()
                   << "the " << bar.name << " bar at (" << x << ", " << y << ") is " << int(p[0]) << " "
                   << int(p[1]) << " " << int(p[2]);
    }
    return ::testing::AssertionSuccess();
}

} // namespace

class VideoPlayerTest : public VideoTest {};

TEST_F(VideoPlayerTest, PrepareReportsTheVideoOnTheMainThreadWithItsFirstFrame) {
    Notifications n;
    VideoPlayer& p = AddPlayer(Media("tracks3.mp4"), &n);
    EXPECT_FALSE(p.IsPrepared());
    ASSERT_TRUE(PrepareAndWait(p, n)) << n.lastError;

    EXPECT_EQ(n.prepared, 1);
    EXPECT_FALSE(n.offMainThread);
    EXPECT_TRUE(n.preparedWhenNotified);
    EXPECT_TRUE(p.IsPrepared());
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_TRUE(p.IsPaused());
    EXPECT_FLOAT_EQ(p.FrameRate(), 25.0f);
    EXPECT_EQ(p.FrameCount(), 75u);
    EXPECT_NEAR(p.Length(), 3.0, 0.01);
    EXPECT_EQ(p.AudioTrackCount(), 3);
    EXPECT_EQ(p.Width(), 160);
    EXPECT_EQ(p.Height(), 120);
    EXPECT_EQ(p.Time(), 0.0);
    EXPECT_EQ(p.Frame(), 0);
    // The first frame is on the texture by the time prepared is told.
    ASSERT_EQ(p.Texture()->Width(), 160);
    ASSERT_EQ(p.Texture()->Height(), 120);
    EXPECT_TRUE(ShowsTheTestPattern(*p.Texture()));

    // Prepared and paused, it stays where it is.
    RunFrames(0.3);
    EXPECT_EQ(p.Time(), 0.0);
    EXPECT_EQ(n.started, 0);
    EXPECT_EQ(n.errors, 0);
}

TEST_F(VideoPlayerTest, LongVideoHasItsLengthFrameCountAndSeeksNearItsEnd) {
    Notifications n;
    VideoPlayer& p = AddPlayer(Media("long.mp4"), &n);
    ASSERT_TRUE(PrepareAndWait(p, n)) << n.lastError;
    EXPECT_NEAR(p.Length(), 90.7, 0.03);
    EXPECT_FLOAT_EQ(p.FrameRate(), 10.0f);
    EXPECT_EQ(p.FrameCount(), 907u);
    // Whole seconds from frame count and rate, as a slider would use them.
    EXPECT_EQ(static_cast<std::uint64_t>(static_cast<float>(p.FrameCount()) / p.FrameRate()), 90u);

    p.SetTime(90.0);
    ASSERT_TRUE(RunFor([&] { return n.seeks == 1; }, 10));
    EXPECT_NEAR(p.Time(), 90.0, 0.15);
    EXPECT_NEAR(static_cast<double>(p.Frame()), 900.0, 1.0);

    // Beyond the end is the end.
    p.SetTime(1000.0);
    EXPECT_NEAR(p.Time(), 90.7, 0.03);
    ASSERT_TRUE(RunFor([&] { return n.seeks == 2; }, 10));
    EXPECT_EQ(n.errors, 0);
}

TEST_F(VideoPlayerTest, PlayPreparesThenDeliversFramesToTheTexture) {
    Notifications n;
    VideoPlayer& p = AddPlayer(Media("tracks3.mp4"), &n);
    p.Play(); // no Prepare: Play prepares first
    EXPECT_TRUE(p.IsPlaying());
    ASSERT_TRUE(RunFor([&] { return n.started == 1; }, 10)) << n.lastError;
    EXPECT_EQ(n.prepared, 1);

    const std::uint64_t version = p.Texture()->Version();
    const std::int64_t frame = p.Frame();
    const double time = p.Time();
    ASSERT_TRUE(RunFor([&] { return p.Frame() >= frame + 10; }, 5));
    EXPECT_GT(p.Texture()->Version(), version);
    EXPECT_GT(p.Time(), time);
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_FALSE(p.IsPaused());

    // Frames can go to a texture of the caller's instead.
    auto target = std::make_shared<Texture>();
    p.SetTargetTexture(target);
    EXPECT_EQ(p.Texture(), target);
    ASSERT_TRUE(RunFor([&] { return !target->IsEmpty(); }, 5));
    EXPECT_EQ(target->Width(), 160);
    EXPECT_TRUE(ShowsTheTestPattern(*target));

    // Pausing holds the position.
    p.Pause();
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_TRUE(p.IsPaused());
    RunFrames(0.2);
    const double held = p.Time();
    RunFrames(0.3);
    EXPECT_NEAR(p.Time(), held, 0.02);
    EXPECT_EQ(n.started, 1);
    EXPECT_FALSE(n.offMainThread);
}

// A renderer that scales on the CPU asks for frames at the size it draws
// them: smaller than the video's own, they come at that size (the same
// picture); as large or larger, or no longer asked, at the video's own.
TEST_F(VideoPlayerTest, FramesComeAtTheSizeTheRendererWantsWhenSmaller) {
    Notifications n;
    VideoPlayer& p = AddPlayer(Media("tracks3.mp4"), &n);
    p.Play();
    ASSERT_TRUE(RunFor([&] { return n.started == 1; }, 10)) << n.lastError;
    const int w = p.Width();
    const int h = p.Height();
    ASSERT_GT(w, 64);
    ASSERT_GT(h, 48);
    const auto& texture = p.Texture();
    struct Case {
        int wantW, wantH, expectW, expectH;
    };
    const Case cases[] = {
        {w / 2 + 1, h / 2 + 1, w / 2 + 1, h / 2 + 1}, // smaller, an odd size
        {w * 2, h * 2, w, h},                         // larger: the video's own
        {w / 4, h / 4, w / 4, h / 4},                 //
        {0, 0, w, h},                                 // no longer asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wantW) + "x" + std::to_string(c.wantH));
        texture->SetWantedSize(c.wantW, c.wantH);
        EXPECT_TRUE(
            RunFor([&] { return texture->Width() == c.expectW && texture->Height() == c.expectH; }, 5))
            << "frames of " << texture->Width() << "x" << texture->Height();
        EXPECT_TRUE(ShowsTheTestPattern(*texture));
        EXPECT_EQ(p.Width(), w) << "the video's own size stays what the player reports";
    }
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_TRUE(n.lastError.empty()) << n.lastError;
}

TEST_F(VideoPlayerTest, SeekCompletesNearTheTargetPausedOrPlaying) {
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        Notifications n;
        VideoPlayer& p = AddPlayer(Media("tracks3.mp4"), &n);
        ASSERT_TRUE(PrepareAndWait(p, n)) << n.lastError;
        if (playing)
            p.Play();
        p.SetTime(2.0);
        // While the seek runs, the player answers with its target.
        EXPECT_EQ(p.Time(), 2.0);
        EXPECT_EQ(p.Frame(), 50);
        ASSERT_TRUE(RunFor([&] { return n.seeks == 1; }, 10));
        EXPECT_FALSE(n.offMainThread);
        if (playing) {
            // It went on from there (how far depends on how fast frames run).
            EXPECT_GE(n.timeAtSeek, 1.95);
            EXPECT_LE(n.timeAtSeek, 3.0);
        } else {
            EXPECT_NEAR(p.Time(), 2.0, 0.05);
            EXPECT_EQ(p.Frame(), 50);
        }
        p.GetNode().Destroy();
        RunFrames(0.05);
    }
}

TEST_F(VideoPlayerTest, SeeksMadeDuringASeekEndAtTheLastOne) {
    Notifications n;
    VideoPlayer& p = AddPlayer(Media("tracks3.mp4"), &n);
    ASSERT_TRUE(PrepareAndWait(p, n)) << n.lastError;
    for (double t : {0.4, 0.8, 1.2, 1.6, 2.4})
        p.SetTime(t);
    EXPECT_EQ(p.Time(), 2.4);
    ASSERT_TRUE(RunFor([&] { return n.seeks > 0 && std::fabs(p.Time() - 2.4) < 0.05; }, 10));
    RunFrames(0.3);
    // The seeks were merged into one, told once.
    EXPECT_EQ(n.seeks, 1);
    EXPECT_NEAR(p.Time(), 2.4, 0.05);
    EXPECT_EQ(p.Frame(), 60);
}

TEST_F(VideoPlayerTest, TimeSetBeforePreparingAppliesOnceReady) {
    Notifications n;
    VideoPlayer& p = AddPlayer(Media("tracks3.mp4"), &n);
    p.SetTime(1.5);
    EXPECT_EQ(p.Time(), 1.5);
    ASSERT_TRUE(PrepareAndWait(p, n)) << n.lastError;
    ASSERT_TRUE(RunFor([&] { return n.seeks == 1; }, 10));
    EXPECT_NEAR(p.Time(), 1.5, 0.05);
    EXPECT_EQ(p.Frame(), 37);
}

TEST_F(VideoPlayerTest, EndIsReportedOnceAndPlayThenStartsOver) {
    Notifications n;
    VideoPlayer& p = AddPlayer(Media("tracks3.mp4"), &n);
    ASSERT_TRUE(PrepareAndWait(p, n)) << n.lastError;
    p.SetTime(2.5);
    p.Play();
    ASSERT_TRUE(RunFor([&] { return n.ended > 0; }, 10));
    RunFrames(0.5);
    EXPECT_EQ(n.ended, 1);
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_TRUE(p.IsPaused());
    EXPECT_TRUE(p.IsPrepared());
    EXPECT_NEAR(p.Time(), 3.0, 0.1);

    // Play after the end: from the beginning.
    p.Play();
    EXPECT_TRUE(p.IsPlaying());
    ASSERT_TRUE(RunFor([&] { return n.started == 2; }, 5));
    EXPECT_LT(n.timeAtStarted, 1.5); // not at the end (3 s), where it was
    EXPECT_EQ(n.seeks, 1);           // starting over is not a seek of the caller's
    EXPECT_EQ(n.errors, 0);
    EXPECT_FALSE(n.offMainThread);
}

TEST_F(VideoPlayerTest, LoopingPlayerStartsOverAtTheEnd) {
    Notifications n;
    VideoPlayer& p = AddPlayer(Media("tracks3.mp4"), &n);
    p.isLooping = true;
    ASSERT_TRUE(PrepareAndWait(p, n)) << n.lastError;
    p.SetTime(2.6);
    ASSERT_TRUE(RunFor([&] { return n.seeks == 1; }, 10));
    p.Play();
    ASSERT_TRUE(RunFor([&] { return n.ended == 1; }, 10));
    ASSERT_TRUE(RunFor([&] { return p.Time() > 0.2 && p.Time() < 1.0; }, 5));
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_EQ(n.ended, 1);
    // Starting over is not a seek of the caller's.
    EXPECT_EQ(n.seeks, 1);
}

TEST_F(VideoPlayerTest, StopLetsThePipelineGoAndPlayPreparesAgain) {
    Notifications n;
    VideoPlayer& p = AddPlayer(Media("tracks3.mp4"), &n);
    // Stopped while preparing: it never says it is prepared.
    p.Prepare();
    p.Stop();
    RunFrames(0.3);
    EXPECT_EQ(n.Total(), 0);
    EXPECT_FALSE(p.IsPrepared());

    p.Play();
    ASSERT_TRUE(RunFor([&] { return n.started == 1 && p.Time() > 0.3; }, 10)) << n.lastError;
    p.Stop();
    EXPECT_FALSE(p.IsPrepared());
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_FALSE(p.IsPaused());
    EXPECT_EQ(p.Time(), 0.0);
    EXPECT_TRUE(NoPipelinesWithin(5.0));
    const int before = n.Total();
    RunFrames(0.3);
    EXPECT_EQ(n.Total(), before);

    p.Play();
    ASSERT_TRUE(RunFor([&] { return n.started == 2; }, 10)) << n.lastError;
    EXPECT_EQ(n.prepared, 2);
    EXPECT_LT(n.timeAtStarted, 1.5); // from the beginning again
}

TEST_F(VideoPlayerTest, DevicePathWithSpacesAndCyrillicPlays) {
    const auto path = h.DataFolder() / "видео с пробелом.mp4";
    std::filesystem::copy_file(Media("tracks3.mp4"), path);
    Notifications n;
    VideoPlayer& p = AddPlayer(path.string(), &n);
    ASSERT_TRUE(PrepareAndWait(p, n)) << n.lastError;
    EXPECT_EQ(p.FrameCount(), 75u);
}

TEST_F(VideoPlayerTest, UnplayableSourcesReportAnErrorOnce) {
    ExpectEachFailsOnce(UnplayableDeviceSources(h.DataFolder()), 10.0);
}

TEST_F(VideoPlayerTest, DestroyedPlayerIsReleasedAndSilent) {
    struct Case {
        const char* name;
        bool waitUntilPlaying;
    };
    for (const Case c : {Case{"while preparing", false}, Case{"while playing", true}}) {
        SCOPED_TRACE(c.name);
        Notifications n;
        auto capture = std::make_shared<AudioCapture>();
        VideoPlayer& p = AddPlayer(Media("tracks3.mp4"), &n);
        p.SetAudioCapture(capture);
        p.Play();
        if (c.waitUntilPlaying) {
            ASSERT_TRUE(RunFor([&] { return capture->Seconds() > 0.3; }, 10)) << n.lastError;
        }
        EXPECT_GE(VideoPlayer::LivePipelines(), 1);
        p.GetNode().Destroy();
        const int seen = n.Total();
        RunFrames(0.05); // the destroy happens at the end of the frame
        const double heard = capture->Seconds();
        ASSERT_TRUE(NoPipelinesWithin(5.0));
        RunFrames(0.5);
        EXPECT_EQ(n.Total(), seen);
        EXPECT_LT(capture->Seconds() - heard, 0.1);
        if (!c.waitUntilPlaying) {
            EXPECT_EQ(n.prepared, 0);
        }
    }
}

TEST_F(VideoPlayerTest, ControlledTracksBoundWhatCanBeEnabledAndRouted) {
    VideoPlayer& p = AddPlayer(Media("tracks3.mp4"));
    EXPECT_EQ(p.ControlledAudioTrackCount(), 1);
    EXPECT_TRUE(p.IsAudioTrackEnabled(0));
    EXPECT_EQ(p.AudibleAudioTrack(), 0);

    p.SetControlledAudioTrackCount(3);
    p.EnableAudioTrack(0, false);
    EXPECT_TRUE(p.IsAudioTrackEnabled(1)); // added tracks start enabled
    EXPECT_EQ(p.AudibleAudioTrack(), 1);

    p.EnableAudioTrack(3, true);
    EXPECT_FALSE(p.IsAudioTrackEnabled(3));
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Warning, "audio track 3 is not controlled"));
    p.SetTargetAudioSource(3, nullptr);
    EXPECT_EQ(p.GetTargetAudioSource(3), nullptr);

    for (std::uint16_t i = 0; i < 3; ++i)
        p.EnableAudioTrack(i, false);
    EXPECT_EQ(p.AudibleAudioTrack(), -1);
    p.EnableAudioTrack(2, true);
    p.SetAudioOutputMode(eVideoAudioOutputMode::None);
    EXPECT_EQ(p.AudibleAudioTrack(), -1);
}
