// A backend whose host owns the loop (a browser page) gets it from Run():
// Run() returns at once, and each call of the step it was handed runs one
// frame and returns the wait the runtime planned, none once the app quit.

#include "engine/core/Backend.h"
#include "engine/core/Runtime.h"

#include <gtest/gtest.h>

#include <optional>

using namespace engine;

namespace {

class HostLoopBackend final : public IBackend {
  public:
    bool PollEvents(InputFeed&) override { return !quit; }
    int ScreenWidth() const override { return 1080; }
    int ScreenHeight() const override { return 1920; }
    void Present(const DrawList&) override {}
    double Now() const override { return now += 1.0 / 60.0; }
    void WaitForNextFrame(const FrameWait&) override {
        ADD_FAILURE() << "a host loop never waits in the backend";
    }
    bool RunsOwnLoop() const override { return true; }
    void StartLoop(FrameStep frame) override {
        ++starts;
        step = std::move(frame);
    }

    FrameStep step;
    int starts = 0;
    bool quit = false;
    mutable double now = 0.0;
};

TEST(HostLoopTest, TheHostRunsFramesByTheStepUntilTheAppQuits) {
    HostLoopBackend backend;
    Runtime rt(backend);
    rt.AddScreen({"Still", [] {}});
    rt.LoadScreen("Still");

    rt.Run();
    ASSERT_EQ(backend.starts, 1);
    ASSERT_TRUE(backend.step);
    EXPECT_EQ(rt.FrameCount(), 0u) << "Run() ran a frame itself";

    // The first frames are under way (a screen loaded); then the still screen plans an idle wait.
    std::optional<FrameWait> wait = backend.step();
    ASSERT_TRUE(wait);
    EXPECT_TRUE(wait->nextFrameAtCap);
    for (int i = 0; i < 10 && wait && wait->nextFrameAtCap; ++i)
        wait = backend.step();
    ASSERT_TRUE(wait);
    EXPECT_FALSE(wait->nextFrameAtCap) << "a still screen keeps asking for frames";
    EXPECT_FALSE(wait->wakeAt);
    EXPECT_EQ(rt.ActiveScreenName(), "Still");

    // A frame the app asks for comes at the cap again.
    rt.RequestFrame();
    wait = backend.step();
    ASSERT_TRUE(wait);
    EXPECT_TRUE(wait->nextFrameAtCap);

    const auto frames = rt.FrameCount();
    backend.quit = true;
    EXPECT_FALSE(backend.step()) << "the step goes on after the app quit";
    EXPECT_EQ(rt.FrameCount(), frames + 1);
}

} // namespace
