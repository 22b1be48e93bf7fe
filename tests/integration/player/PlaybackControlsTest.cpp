// The video panel's controls on real GStreamer: the whole-second length and
// the slider at the end of a 90.7-second video, seeking only while the
// slider is dragged, reset after the end, tap-to-pause and taps on controls.

#include "PlayerFixture.h"

#include <algorithm>
#include <vector>

using namespace engine;
using namespace playertest;

namespace {

// The screen point on the slider that stands for the value `t` (0..1): the
// track runs between the handle's centres at either end.
Vec2 SliderPoint(Harness& h, const Slider& s, float t) {
    const Rect r = s.GetNode().layoutRect;
    const float inset = std::min(s.handleRadius, r.w * 0.5f);
    const float scale = h.Rt().Ui().CanvasScale();
    const Vec2 centre = h.CenterOf(s.GetNode());
    return {(r.x + inset + t * (r.w - 2.0f * inset)) * scale, centre.y};
}

} // namespace

TEST_F(PlayerTest, LongVideoLastsWholeSecondsAndTheSliderStaysAtItsEnd) {
    Enter(MakeBook("Long", {"long.mp4"}, false));
    Videos()->StartPlayingVideo(Media("long.mp4"));
    ASSERT_TRUE(WaitUntilPlaying());
    VideoPlayer* p = Player();
    EXPECT_EQ(p->FrameCount(), 907u);
    EXPECT_FLOAT_EQ(p->FrameRate(), 10.0f);
    EXPECT_EQ(Videos()->Duration(), 90u);

    Videos()->PlayVideo(false);
    RunFrames(0.2);
    EXPECT_DOUBLE_EQ(Videos()->NTime(), Videos()->Time() / 90.0);

    // The controls have slid in; a press at the slider's end seeks to 90 s.
    ASSERT_TRUE(RunFor([&] { return !SlideIn()->IsInTransition(); }, 3));
    EXPECT_TRUE(SlideIn()->GetBool("SlideIn"));
    Slider* slider = ProgressSlider();
    ASSERT_NE(slider, nullptr);
    int seeks = 0;
    p->seekCompleted.AddListener([&] { ++seeks; });
    h.MouseDown(SliderPoint(h, *slider, 1.0f));
    h.Step();
    EXPECT_EQ(Videos()->Time(), 90.0);
    h.MouseUp(SliderPoint(h, *slider, 1.0f));
    h.Step();
    ASSERT_TRUE(RunFor([&] { return seeks == 1; }, 10));
    EXPECT_NEAR(Videos()->Time(), 90.0, 0.15);

    // From 90 s to the end: NTime passes 1 and the slider holds at its end.
    struct Sample {
        double ntime;
        float slider;
    };
    std::vector<Sample> samples;
    int ended = 0;
    p->loopPointReached.AddListener([&] { ++ended; });
    h.Log().Clear();
    Videos()->PlayVideo(true);
    ASSERT_TRUE(RunFor(
        [&] {
            samples.push_back({Videos()->NTime(), slider->Value()});
            return ended > 0;
        },
        10));
    int pastTheEnd = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1].ntime > 1.0) {
            ++pastTheEnd;
            EXPECT_EQ(samples[i].slider, 1.0f) << "at NTime " << samples[i - 1].ntime;
        }
    EXPECT_GT(pastTheEnd, 0) << "no frame saw the last 0.7 seconds";

    // Ended: the reset button shows, the controls slide out, the toggle is off.
    h.Step();
    EXPECT_GT(Videos()->NTime(), 1.0);
    EXPECT_EQ(slider->Value(), 1.0f);
    EXPECT_TRUE(ResetNode()->ActiveSelf());
    EXPECT_FALSE(PlayPause()->IsOn());
    EXPECT_FALSE(SlideIn()->GetBool("SlideIn"));
    EXPECT_FALSE(p->IsPlaying());
    // Standing still, it says so once, not in every frame.
    RunFrames(0.5);
    auto stallLines = [&] {
        std::size_t n = 0;
        for (const LogLine& line : h.Log().Lines())
            n += line.text.find("Time not changing!") != std::string::npos;
        return n;
    };
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Info, "Time not changing! Time/Duration: 1.00"));
    EXPECT_EQ(stallLines(), 1u);

    // Reset plays again from the start.
    h.Click(*ResetNode());
    EXPECT_FALSE(ResetNode()->ActiveSelf());
    EXPECT_TRUE(PlayPause()->IsOn());
    EXPECT_TRUE(SlideIn()->GetBool("SlideIn"));
    EXPECT_TRUE(p->IsPlaying());
    ASSERT_TRUE(RunFor([&] { return Videos()->Time() > 0.3 && Videos()->Time() < 5.0; }, 10));
    const double t = Videos()->Time();
    RunFrames(0.3);
    EXPECT_GT(Videos()->Time(), t);
    EXPECT_LT(Videos()->Time(), 5.0);
    EXPECT_TRUE(p->IsPlaying());
    EXPECT_EQ(Player(), p); // the same player, not a new one

    // Paused after it moved again: it says so again, once.
    h.Log().Clear();
    Videos()->PlayVideo(false);
    RunFrames(0.5);
    EXPECT_EQ(stallLines(), 1u);
}

TEST_F(PlayerTest, SliderSeeksOnlyWhileDragged) {
    Enter(MakeBook("Long", {"long.mp4"}, false));
    Videos()->StartPlayingVideo(Media("long.mp4"));
    ASSERT_TRUE(WaitUntilPlaying());
    VideoPlayer* p = Player();
    Slider* slider = ProgressSlider();
    int seeks = 0;
    p->seekCompleted.AddListener([&] { ++seeks; });

    // The controller moves the slider as the video plays: no seek.
    const float before = slider->Value();
    RunFrames(1.2);
    EXPECT_GT(slider->Value(), before);
    EXPECT_EQ(seeks, 0);
    EXPECT_LT(Videos()->Time(), 5.0);

    // A value change that is not a drag does nothing.
    Videos()->Seek(0.5f);
    slider->SetValue(0.5f);
    EXPECT_LT(Videos()->Time(), 5.0);
    RunFrames(0.3);
    EXPECT_EQ(seeks, 0);
    EXPECT_LT(Videos()->Time(), 5.0);

    // While pressed, every value seeks to that share of the whole seconds,
    // clamped to the slider's range.
    Videos()->SliderStartedTouch();
    Videos()->Seek(0.5f);
    EXPECT_EQ(Videos()->Time(), 45.0);
    Videos()->Seek(1.7f);
    EXPECT_EQ(Videos()->Time(), 90.0);
    Videos()->Seek(-0.2f);
    EXPECT_EQ(Videos()->Time(), 0.0);
    Videos()->SliderEndedTouch();
    Videos()->Seek(0.8f);
    EXPECT_EQ(Videos()->Time(), 0.0);

    // A real drag along the slider, from a quarter to three quarters.
    ASSERT_TRUE(RunFor([&] { return seeks > 0 && !SlideIn()->IsInTransition(); }, 10));
    h.MouseDown(SliderPoint(h, *slider, 0.25f));
    h.Step();
    for (float t = 0.3f; t <= 0.76f; t += 0.05f) {
        h.MouseMove(SliderPoint(h, *slider, t));
        h.Step();
    }
    h.MouseUp(SliderPoint(h, *slider, 0.75f));
    h.Step();
    EXPECT_NEAR(Videos()->Time(), 0.75 * 90.0, 0.05);
    ASSERT_TRUE(RunFor([&] { return Videos()->Time() > 67.6; }, 10));
    EXPECT_LT(Videos()->Time(), 72.0);
}

TEST_F(PlayerTest, TapOnThePicturePausesAndResumesButATapOnAControlDoesNot) {
    ScreenOptions s = VideoScreenOptions();
    s.input = eInputType::Touch;
    Enter(MakeBook("Tones", {"tracks3.mp4"}, false), s);
    Videos()->StartPlayingVideo(Media("long.mp4"));
    ASSERT_TRUE(WaitUntilPlaying());
    ASSERT_TRUE(RunFor([&] { return !SlideIn()->IsInTransition(); }, 3));
    VideoPlayer* p = Player();

    const Vec2 picture{540.0f, 1300.0f};
    auto tap = [&](Vec2 at) {
        h.Feed().FingerDown(0, at);
        h.Step();
        h.Feed().FingerUp(0, at);
        h.Step();
    };
    h.Feed().FingerDown(0, picture);
    h.Step();
    EXPECT_FALSE(h.Rt().Ui().IsPointerOverUI(0));
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_TRUE(p->IsPaused());
    EXPECT_FALSE(PlayPause()->IsOn());
    // Holding the finger down is not another tap.
    h.Step(3);
    EXPECT_TRUE(p->IsPaused());
    h.Feed().FingerUp(0, picture);
    h.Step();
    EXPECT_TRUE(p->IsPaused());

    tap(picture);
    EXPECT_TRUE(p->IsPlaying());
    EXPECT_TRUE(PlayPause()->IsOn());

    // Taps on the controls' backing and on the slider leave playback alone.
    Node* controls = VideoPanel()->FindChild("Controls");
    const Vec2 backing{h.CenterOf(*PlayPause()->GetNode().Parent()).x, h.CenterOf(*controls).y};
    const Vec2 onBacking{(PlayPause()->GetNode().layoutRect.x + PlayPause()->GetNode().layoutRect.w + 20.0f) *
                             h.Rt().Ui().CanvasScale(),
                         backing.y};
    for (const Vec2 at : {onBacking, h.CenterOf(ProgressSlider()->GetNode())}) {
        h.Feed().FingerDown(0, at);
        h.Step();
        EXPECT_TRUE(h.Rt().Ui().IsPointerOverUI(0));
        EXPECT_TRUE(p->IsPlaying()) << at.x << "," << at.y;
        EXPECT_TRUE(PlayPause()->IsOn());
        h.Feed().FingerUp(0, at);
        h.Step();
        EXPECT_TRUE(p->IsPlaying());
    }

    // The toggle itself pauses (that is its job), and the picture resumes.
    tap(h.CenterOf(PlayPause()->GetNode()));
    EXPECT_FALSE(PlayPause()->IsOn());
    EXPECT_TRUE(p->IsPaused());
    tap(picture);
    EXPECT_TRUE(PlayPause()->IsOn());
    EXPECT_TRUE(p->IsPlaying());
    EXPECT_TRUE(Videos()->Audio()->IsPlaying());
}

// With a mouse and keys: a click on the picture and Space pause and resume,
// a click on a control does not; Left and Right move 5 seconds within the
// video; a double click toggles full screen.
TEST_F(PlayerTest, MouseAndKeysControlThePlayback) {
    ScreenOptions s = VideoScreenOptions();
    s.input = eInputType::Mouse;
    Enter(MakeBook("Tones", {"tracks3.mp4"}, false), s);
    Videos()->StartPlayingVideo(Media("long.mp4"));
    ASSERT_TRUE(WaitUntilPlaying());
    ASSERT_TRUE(RunFor([&] { return !SlideIn()->IsInTransition(); }, 3));
    VideoPlayer* p = Player();
    const Vec2 picture{540.0f, 1300.0f};

    h.ClickAt(picture);
    EXPECT_TRUE(p->IsPaused());
    EXPECT_FALSE(PlayPause()->IsOn());
    h.ClickAt(picture);
    EXPECT_TRUE(p->IsPlaying());
    h.ClickAt(h.CenterOf(ProgressSlider()->GetNode()));
    EXPECT_TRUE(p->IsPlaying()) << "a click on the slider is no click on the picture";

    h.KeyPress(eKey::Space);
    EXPECT_TRUE(p->IsPaused());
    h.KeyPress(eKey::Space);
    EXPECT_TRUE(p->IsPlaying());

    // Seeking, paused so that the clock stands still.
    h.KeyPress(eKey::Space);
    Videos()->SeekBy(30.0 - Videos()->Time());
    ASSERT_TRUE(RunFor([&] { return std::abs(Videos()->Time() - 30.0) < 0.1; }, 5));
    h.KeyPress(eKey::Right);
    ASSERT_TRUE(RunFor([&] { return std::abs(Videos()->Time() - 35.0) < 0.1; }, 5)) << Videos()->Time();
    h.KeyPress(eKey::Left);
    h.KeyPress(eKey::Left);
    ASSERT_TRUE(RunFor([&] { return std::abs(Videos()->Time() - 25.0) < 0.1; }, 5)) << Videos()->Time();
    Videos()->SeekBy(-Videos()->Time() + 2.0);
    ASSERT_TRUE(RunFor([&] { return std::abs(Videos()->Time() - 2.0) < 0.1; }, 5));
    h.KeyPress(eKey::Left);
    ASSERT_TRUE(RunFor([&] { return Videos()->Time() < 0.1; }, 5))
        << "not before the start: " << Videos()->Time();
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Seek to 0 s"));

    // A double click: the platform marks the second press.
    EXPECT_FALSE(Screen::FullScreen());
    const bool playing = p->IsPlaying();
    h.ClickAt(picture);
    h.MouseMove(picture);
    h.Feed().MouseButton(0, true, picture, 2);
    h.Step();
    h.MouseUp(picture);
    h.Step();
    EXPECT_TRUE(Screen::FullScreen());
    EXPECT_EQ(p->IsPlaying(), playing) << "the two clicks of a double click pause and resume";
    h.ClickAt(picture);
    h.Feed().MouseButton(0, true, picture, 2);
    h.Step();
    h.MouseUp(picture);
    h.Step();
    EXPECT_FALSE(Screen::FullScreen());
}

// Escape closes an open video, and only the next one leaves the screen.
TEST_F(PlayerTest, EscapeClosesTheVideoBeforeItLeavesTheScreen) {
    Enter(MakeBook("Tones", {"tracks3.mp4"}, false));
    Videos()->StartPlayingVideo(Media("long.mp4"));
    ASSERT_TRUE(WaitUntilPlaying());
    h.KeyPress(eKey::Escape);
    EXPECT_EQ(Player(), nullptr);
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Closing Video"));
    EXPECT_EQ(Screens::ActiveName(), "QRReaderScene");
    EXPECT_TRUE(h.Find("QRPanel"));
    h.KeyPress(eKey::Escape);
    h.Step();
    EXPECT_EQ(Screens::ActiveName(), "LanguageSelectionScreen");
}

// After the end, Space, a click on the picture and the replay button do the
// same: the video plays again from the start with the playing controls (the
// pause mark and the slider) shown and the replay button gone; the next
// Space then pauses with the toggle showing it.
TEST_F(PlayerTest, AfterTheEndSpaceAClickAndTheReplayButtonAllPlayFromTheStart) {
    ScreenOptions s = VideoScreenOptions();
    s.input = eInputType::Mouse;
    Enter(MakeBook("Tones", {"tracks3.mp4"}, false), s);
    Videos()->StartPlayingVideo(Media("long.mp4"));
    ASSERT_TRUE(WaitUntilPlaying());
    VideoPlayer* p = Player();
    const Vec2 picture{540.0f, 1300.0f};
    int ended = 0;
    p->loopPointReached.AddListener([&] { ++ended; });

    const struct {
        const char* way;
        std::function<void()> replay;
    } ways[] = {
        {"Space", [&] { h.KeyPress(eKey::Space); }},
        {"a click on the picture", [&] { h.ClickAt(picture); }},
        {"the replay button", [&] { h.Click(*ResetNode()); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        const int before = ended;
        Videos()->SeekBy(89.5 - Videos()->Time());
        ASSERT_TRUE(RunFor([&] { return ended > before; }, 10));
        h.Step();
        ASSERT_TRUE(ResetNode()->ActiveSelf());
        ASSERT_FALSE(SlideIn()->GetBool("SlideIn"));

        w.replay();
        EXPECT_FALSE(ResetNode()->ActiveSelf());
        EXPECT_TRUE(PlayPause()->IsOn()) << "the pause mark shows";
        EXPECT_TRUE(SlideIn()->GetBool("SlideIn")) << "the controls slide in";
        EXPECT_TRUE(p->IsPlaying());
        EXPECT_TRUE(Videos()->Audio()->IsPlaying());
        ASSERT_TRUE(RunFor([&] { return Videos()->Time() > 0.3 && Videos()->Time() < 5.0; }, 10))
            << "not from the start: " << Videos()->Time();
        EXPECT_EQ(Player(), p);

        h.KeyPress(eKey::Space);
        EXPECT_TRUE(p->IsPaused());
        EXPECT_FALSE(PlayPause()->IsOn()) << "a pause after the replay shows the play mark";
        EXPECT_TRUE(SlideIn()->GetBool("SlideIn"));
        h.KeyPress(eKey::Space);
        EXPECT_TRUE(p->IsPlaying());
    }
}
