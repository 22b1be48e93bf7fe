// The frame loop shows a frame only when it changed, and after each frame
// plans its wait: the cap while something is under way, otherwise idle until
// an event or the next due timer.

#include "engine/core/Component.h"
#include "engine/core/FrameWake.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace engine;

namespace {

class Host : public Component {};

// Writes through a reference after the wait, so the flag must still exist when the timer comes
// due.
Task WaitThenSet(double seconds, bool& flag) {
    co_await WaitForSeconds(seconds);
    flag = true;
}

Task FramesThenEnd(int frames) {
    for (int i = 0; i < frames; ++i)
        co_await NextFrame();
}

// Builds a screen with one image, one text and one textured picture, none of which changes by
// itself, and settles it. Tests therefore start from an idle loop, and a later draw or capped wait
// comes from what the test did.
class FrameLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h.AddScreen("Still", [this] {
            Runtime& rt = h.Rt();
            host = &rt.CreateRoot("Host").AddComponent<Host>();
            Node& canvas = rt.CreateRoot("Canvas");
            Node& box = canvas.AddChild("Box");
            box.rect = RectTransform::Box({0, 0}, {0, 0}, {100, 100}, {300, 200});
            image = &box.AddComponent<Image>(Color{0.2f, 0.4f, 0.6f, 1.0f});
            Node& label = canvas.AddChild("Label");
            label.rect = RectTransform::Row(400, 80);
            text = &label.AddComponent<Text>("Still", TextStyle{});
            Node& picture = canvas.AddChild("Picture");
            picture.rect = RectTransform::Box({0, 0}, {0, 0}, {100, 600}, {256, 256});
            auto& img = picture.AddComponent<Image>();
            // The fixture keeps a share of the texture so that a test can write into the pixels
            // the picture is showing.
            texture = std::make_shared<Texture>(8, 8);
            img.texture = texture;
        });
        h.Load("Still");
        Settle();
    }

    // Steps until a frame neither draws nor asks for the next one.
    void Settle() {
        // Both conditions are needed: a frame may draw a last change and already plan to idle, or
        // draw nothing while a task still wants frames. A failed assertion leaves only this
        // function, not the test that called it.
        ASSERT_TRUE(h.StepUntil([&] { return !h.Rt().LastWaitAtCap() && !h.Rt().LastFrameDrew(); }, 10));
    }
    // Looks only at the planned wait, so a loop sleeping until a timer counts as idle too.
    bool Idle() { return !h.Rt().LastWaitAtCap(); }

    Harness h;
    Ref<Host> host;
    Ref<Image> image;
    Ref<Text> text;
    TexturePtr texture;
};

TEST_F(FrameLoopTest, AStillScreenIsShownOnceThenNothingIsDrawnAndTheLoopSleepsWithoutATimer) {
    // How many frames settling has shown is not fixed, so the test compares against this count
    // instead of an exact number.
    const int shown = h.Backend().PresentCount();
    EXPECT_GE(shown, 1);
    h.Step(5);
    EXPECT_EQ(h.Backend().PresentCount(), shown);
    EXPECT_FALSE(h.Rt().LastFrameDrew());
    EXPECT_TRUE(Idle());
    EXPECT_EQ(h.Rt().LastWaitUntil(), std::nullopt);
    EXPECT_EQ(h.Rt().LastFrame().Texts(), std::vector<std::string>{"Still"}) << "the frame is still built";
}

TEST_F(FrameLoopTest, EveryKindOfChangeIsShownInTheFrameItHappensAndOnlyThen) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The cases build on one another, so their order matters: the box changes colour before it is
    // hidden, and the shared texture's pixels change before the picture is given another texture.
    // The other way round, the change would not be visible and no frame would be drawn.
    const Case cases[] = {
        {"a colour",
         [&] {
             image->color = {1, 0, 0, 1};
         }},
        {"a text", [&] { text->SetText("Changed"); }},
        {"a node hidden", [&] { h.Find("Box")->SetActive(false); }},
        {"a node moved", [&] { h.Find("Label")->rect.offsetMin.y += 10; }},
        {"a fade", [&] { h.Find("Picture")->tween.alpha = 0.5f; }},
        {"a texture's pixels", [&] { texture->MutablePixels()[0] = 255; }},
        {"another texture",
         [&] { h.Find("Picture")->GetComponent<Image>()->texture = std::make_shared<Texture>(8, 8); }},
        {"the screen size", [&] { h.Backend().SetScreenSize(540, 960); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = h.Backend().PresentCount();
        c.change();
        h.Step();
        EXPECT_TRUE(h.Rt().LastFrameDrew());
        EXPECT_EQ(h.Backend().PresentCount(), before + 1);
        // Two further frames without a change must leave the count where it was; one present too
        // many means a change is still taken as new after it was shown.
        h.Step(2);
        EXPECT_EQ(h.Backend().PresentCount(), before + 1) << "shown once";
        EXPECT_TRUE(Idle());
    }
}

TEST_F(FrameLoopTest, WhatIsUnderWayBringsTheNextFrameAtTheCapAndThenTheLoopIdlesAgain) {
    struct Case {
        const char* what;
        std::function<void()> start;
        int framesAtCap; // frames after start whose wait is the cap
    };
    const Case cases[] = {
        {"a pointer move",
         [&] {
             h.MouseMove({10, 10});
         },
         1},
        {"a press and release in one frame",
         [&] {
             // The feed reports a release one frame after its press when both arrive together, so
             // the held-over release needs a second frame.
             h.MouseDown({5, 5});
             h.MouseUp({5, 5});
         },
         2},
        {"a key", [&] { h.Feed().Key(eKey::Escape, true); }, 1},
        {"RequestFrame", [&] { h.Rt().RequestFrame(); }, 1},
        {"a task that waits three frames", [&] { host->StartTask(FramesThenEnd(3)); }, 3},
        {"a component added (it starts next frame)", [&] { h.Find("Host")->AddComponent<Host>(); }, 1},
        {"a node destroyed (it goes at the frame's end)", [&] { h.Find("Label")->Destroy(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.start();
        // Checks the exact length: the task with three waits must give three capped frames, and
        // the fourth must plan to idle.
        for (int i = 0; i < c.framesAtCap; ++i) {
            h.Step();
            EXPECT_FALSE(Idle()) << "frame " << i;
        }
        h.Step();
        EXPECT_TRUE(Idle());
        // A case can still leave something to draw, such as the gap of the destroyed label;
        // settling keeps that out of the next case.
        Settle();
    }
}

TEST_F(FrameLoopTest, AnIdleLoopWaitsForTheNearestTimer) {
    // On the wall clock time passes without frames, so the loop may sleep until a timer. The test
    // reads only the planned wait and never sits through the 30 seconds.
    h.Rt().SetClockMode(eClockMode::WallClock);
    h.Step();
    bool fired = false;
    host->StartTask(WaitThenSet(30.0, fired));
    // Time() stands still between steps, so this is also the moment the task began to wait and the
    // deadline can be compared exactly.
    const double started = h.Rt().Time();
    h.Step();
    ASSERT_TRUE(Idle());
    ASSERT_TRUE(h.Rt().LastWaitUntil().has_value());
    EXPECT_DOUBLE_EQ(*h.Rt().LastWaitUntil(), started + 30.0);

    // A nearer one asked for this frame wins; it holds for that frame only.
    h.Rt().RequestFrameAt(h.Rt().Time() + 5.0);
    const double asked = h.Rt().Time() + 5.0;
    h.Step();
    ASSERT_TRUE(h.Rt().LastWaitUntil().has_value());
    EXPECT_DOUBLE_EQ(*h.Rt().LastWaitUntil(), asked);
    // The request for 5 seconds is used up, while the task's timer is still pending and becomes
    // the nearest again.
    h.Step();
    EXPECT_DOUBLE_EQ(*h.Rt().LastWaitUntil(), started + 30.0);
    EXPECT_FALSE(fired);
}

TEST_F(FrameLoopTest, AFixedStepClockNeedsFramesForATimerToComeDue) {
    bool fired = false;
    host->StartTask(WaitThenSet(0.5, fired));
    h.Step();
    EXPECT_FALSE(Idle()) << "the clock moves only with frames";
    // Half a second is 30 steps of 1/60 s; 40 leaves some slack. If the loop slept here instead,
    // the clock would stand still and the timer would never come due.
    ASSERT_TRUE(h.StepUntil([&] { return fired; }, 40));
    h.Step();
    EXPECT_TRUE(Idle());
}

TEST_F(FrameLoopTest, ATweenAndAGlideRunAtTheCapUntilTheyEnd) {
    auto& anim = h.Find("Box")->AddComponent<Animator>();
    AnimatorState faded("Faded", AnimatorCondition::Bool("Fade", true), 0.5f);
    faded.Tween(h.Find("Box"), eTweenProperty::Alpha, 0.0f);
    anim.AddState(faded);
    h.Step();
    // The new component asks for a frame to start in; settling first keeps that frame out of the
    // count below.
    Settle();
    anim.SetBool("Fade", true);
    // Counts the capped frames before the first idle one; the limit of 100 ends the loop if the
    // tween never does.
    int atCap = 0;
    do
        h.Step();
    while (!Idle() && ++atCap < 100);
    // Half a second at 60 frames a second, give or take the frame that ends it.
    EXPECT_GE(atCap, 29);
    EXPECT_LE(atCap, 32);
    EXPECT_FLOAT_EQ(h.Find("Box")->tween.alpha, 0.0f);
    Settle();

    // A list pulled past its top springs back frame by frame, then rests.
    Node& view = h.Rt().CreateRoot("Canvas").AddChild("View");
    view.rect = RectTransform::Stretch();
    Node& content = view.AddChild("Content");
    content.AddChild("Row").rect = RectTransform::Row(0, 3000);
    auto& list = view.AddComponent<ScrollList>();
    // The list starts in the frame after it was added, so it gets frames to start before it is
    // dragged.
    h.Step(2);
    Settle();
    h.Drag({540, 1500}, {540, 1000}, 5); // downward on screen: past the top
    // The pull takes the offset below 0, the resting place at the top, and the way back needs
    // frames although the pointer has been let go.
    EXPECT_LT(list.ScrollOffset(), 0.0f);
    EXPECT_FALSE(Idle());
    ASSERT_TRUE(h.StepUntil([&] { return Idle(); }, 600));
    EXPECT_FLOAT_EQ(list.ScrollOffset(), 0.0f);
    EXPECT_FALSE(list.IsMoving());
}

// A backend on a clock of its own: an idle wait jumps straight to its timer.
class FakeClockBackend final : public IBackend {
  public:
    // Returns true for maxFrames calls and then false, which is what ends Run: with 12, the
    // thirteenth poll stops the loop.
    bool PollEvents(InputFeed&) override { return ++polls <= maxFrames; }
    int ScreenWidth() const override { return 1080; }
    int ScreenHeight() const override { return 1920; }
    void Present(const DrawList&) override {}
    double Now() const override { return now; }
    // Moves the clock instead of sleeping. A capped wait at 60 frames a second adds 1/60 s; an
    // idle wait jumps to wakeAt, which is on the same clock as Now(), or 100 s ahead when there is
    // no timer.
    void WaitForNextFrame(const FrameWait& wait) override {
        waits.push_back(wait);
        if (wait.nextFrameAtCap)
            now += 1.0 / wait.targetFrameRate;
        else
            now = wait.wakeAt.value_or(now + 100.0);
    }

    // Starts far from zero so that a wake time given on the runtime's own clock, such as 5 instead
    // of 1005, would show up.
    double now = 1000.0;
    int polls = 0;
    int maxFrames = 0;
    std::vector<FrameWait> waits;
};

// Keeps the step and the time of its updates, so that the two can be compared across a sleep: the
// time may jump while the step does not.
class StepRecorder : public Component {
  public:
    std::vector<float> steps;
    std::vector<double> times;

  private:
    void OnUpdate() override {
        steps.push_back(Time::DeltaTime());
        times.push_back(Time::Now());
    }
};

TEST(FrameLoopRunTest, RunSleepsUntilTheTimerAndTheFrameAfterASleepStepsOnePeriod) {
    // Declared before the runtime, which works on it by reference, so that it is destroyed after
    // it.
    FakeClockBackend backend;
    backend.maxFrames = 12;
    Runtime rt(backend);
    rt.SetClockMode(eClockMode::WallClock);
    rt.SetTargetFrameRate(60);
    bool fired = false;
    StepRecorder* recorder = nullptr;
    rt.AddScreen({"Main", [&] {
                      Node& n = rt.CreateRoot("Main");
                      recorder = &n.AddComponent<StepRecorder>();
                      n.AddComponent<Host>().StartTask(WaitThenSet(5.0, fired));
                  }});
    rt.LoadScreen("Main");
    rt.Run();

    EXPECT_TRUE(fired);
    // Some frames at the cap while the screen starts, then one idle wait
    // for the task's timer, on the backend's clock.
    std::size_t idle = 0;
    int idleWaits = 0;
    for (std::size_t i = 0; i < backend.waits.size(); ++i)
        if (!backend.waits[i].nextFrameAtCap) {
            // Only the first idle wait counts. Once the timer has fired, later idle waits have no
            // timer and jump 100 s ahead.
            if (idleWaits++ == 0)
                idle = i;
        }
    ASSERT_GE(idleWaits, 1);
    ASSERT_TRUE(backend.waits[idle].wakeAt.has_value());
    const double startedAt = recorder->times.front();
    // The backend's clock read 1000 when the runtime's stood at 0, so a task started at runtime
    // time 0 would have to wake at 1005.
    EXPECT_NEAR(*backend.waits[idle].wakeAt, 1000.0 + startedAt + 5.0, 1e-9);
    // The frame after the sleep: five seconds later on the clock, one period as a step.
    ASSERT_GT(recorder->steps.size(), idle + 1);
    // Waits and updates are both recorded once a frame, so one index serves both lists. The sleep
    // starts a few capped frames after the task, which makes the jump slightly shorter than 5 s;
    // 0.05 allows for three frames of 1/60 s.
    EXPECT_NEAR(recorder->times[idle + 1] - recorder->times[idle], 5.0, 0.05);
    EXPECT_FLOAT_EQ(recorder->steps[idle + 1], 1.0f / 60.0f);
}

// Counts wake calls. The counter is atomic because the calls come from the posting threads.
class CountingTarget final : public IFrameWakeTarget {
  public:
    void WakeFromAnyThread() override { ++wakes; }
    std::atomic<int> wakes{0};
};

TEST(FrameWakeTest, PostsFromManyThreadsWakeTheTargetOnceUntilTheLoopLooks) {
    CountingTarget target;
    // The pending wake is shared by the whole process; clearing it first keeps a wake left by an
    // earlier test from swallowing the one expected here.
    FrameWake::Consume();
    FrameWake::SetTarget(&target);
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([] {
            for (int i = 0; i < 1000; ++i)
                FrameWake::Post();
        });
    for (auto& p : posters)
        p.join();
    // 4000 posts give a single wake: the first one marks it as pending, and the rest find it so
    // until Consume clears the mark.
    EXPECT_EQ(target.wakes.load(), 1);
    EXPECT_TRUE(FrameWake::Consume());
    EXPECT_FALSE(FrameWake::Consume());
    FrameWake::Post();
    EXPECT_EQ(target.wakes.load(), 2) << "a post after the loop looked wakes it again";
    // The target is a local of this test, so it must be unset before it goes out of scope, or a
    // later post would reach a dead object.
    FrameWake::SetTarget(nullptr);
    FrameWake::Post();
    EXPECT_EQ(target.wakes.load(), 2);
    EXPECT_TRUE(FrameWake::Consume()) << "without a target the wake is still noted";
}

} // namespace
