/*
 * Pins down the timing and ownership of coroutine tasks: when they start, in which frame each wait
 * resumes and what ends them. The fixture loads a screen with two Host components; tests start
 * tasks on them, step the harness and compare recorded frame numbers, flags or counters. Having
 * two owners lets a test destroy one and go on with the other. Counted arguments live in the
 * coroutine frames, so the live count tells whether a finished, stopped or unstarted task was
 * freed.
 */
#include "engine/core/Task.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/testing/Harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Counts live instances, to prove that coroutine frames free what they hold.
struct Counted {
    static inline int live = 0;
    Counted() { ++live; }
    // Declaring the copy constructor suppresses the implicit move constructor, so std::move also
    // ends up here and live stays exact.
    Counted(const Counted&) { ++live; }
    ~Counted() { --live; }
};

class Host : public Component {};

// Even the unnamed Counted parameter is copied into the coroutine frame and dies with it. The loop
// has no exit, so the task ends only by being stopped; steps is a reference and must outlive it.
Task CountForever(int& steps, Counted) {
    for (;;) {
        ++steps;
        co_await NextFrame();
    }
}

// Has no wait, so once started it runs to its end in one go.
Task SetFlag(bool& flag, Counted) {
    flag = true;
    co_return;
}

// The frame holds a reference to order, so the vector must outlive the task; id is copied.
Task AppendAfterAFrame(std::vector<int>& order, int id) {
    co_await NextFrame();
    order.push_back(id);
}

class TaskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The counter is static, so a value left by an earlier test in the same process would
        // spoil the exact counts.
        Counted::live = 0;
        h.AddScreen("A", [this] {
            // The hosts sit on separate roots, so destroying the node of one leaves the other
            // usable as an owner.
            Node& n = h.Rt().CreateRoot("Host");
            host = &n.AddComponent<Host>();
            other = &h.Rt().CreateRoot("Other").AddComponent<Host>();
        });
        h.AddScreen("B", [this] { h.Rt().CreateRoot("B"); });
        h.Load("A");
    }
    std::uint64_t Frame() { return h.Rt().FrameCount(); }

    Harness h;
    Ref<Host> host;
    Ref<Host> other;
};

} // namespace

TEST_F(TaskTest, RunsToFirstWaitInTheCallersFrameThenResumesNextFrame) {
    std::vector<std::uint64_t> seen;
    h.Step();
    auto body = [&]() -> Task {
        seen.push_back(Frame());
        co_await NextFrame();
        seen.push_back(Frame());
        co_await NextFrame();
        seen.push_back(Frame());
    };
    const auto start = Frame();
    TaskHandle t = host->StartTask(body());
    // The first entry is there without a Step, because StartTask runs the body up to its first
    // wait before it returns.
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{start}));
    // The two waits use up two frames; the third shows that nothing more is recorded after the
    // end.
    h.Step(3);
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{start, start + 1, start + 2}));
    EXPECT_TRUE(t.IsDone());
    EXPECT_FALSE(t.WasStopped());
}

TEST_F(TaskTest, WaitForSecondsUsesTheFrameClock) {
    // Fixed step 1/60 s: one second is 60 frames.
    double resumedAt = -1;
    h.Step();
    const double t0 = h.Rt().Time();
    // A lambda's captures live in the closure object, not in the coroutine frame. Calling a
    // temporary lambda here would leave the body with dangling captures after its first wait, so
    // TaskFrom is given the lambda itself.
    host->StartTask(TaskFrom([&]() -> Task {
        co_await WaitForSeconds(1.0);
        resumedAt = h.Rt().Time();
    }));
    // 59 frames make 59/60 s, just short of the wait. Two more make 61/60 s, which leaves one
    // frame of slack for rounding in the summed frame times.
    h.Step(59);
    EXPECT_LT(resumedAt, 0);
    h.Step(2);
    EXPECT_GE(resumedAt, t0 + 1.0 - 1e-9);
    EXPECT_LT(resumedAt, t0 + 1.0 + 2.0 / 60.0);
}

TEST_F(TaskTest, StoredTaskStartsLaterOnceAndUnstartedTaskFreesItsCaptures) {
    bool ran = false;
    Task stored = SetFlag(ran, Counted{});
    // The temporary is already gone; the one still alive is the copy in the frame of the suspended
    // coroutine.
    EXPECT_EQ(Counted::live, 1);
    h.Step(3);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(stored.IsValid());
    host->StartTask(std::move(stored));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(stored.IsValid());
    EXPECT_EQ(Counted::live, 0);

    {
        // Counted is passed as a parameter and not captured, so it belongs to the coroutine frame
        // and is freed when the unstarted Task leaves this scope.
        Task never = [](Counted) -> Task { co_return; }(Counted{});
        EXPECT_EQ(Counted::live, 1);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(TaskTest, TaskEndsWithItsOwnerAndWithItsScreen) {
    int steps = 0;
    auto loop = [&steps](Counted c) { return CountForever(steps, std::move(c)); };
    TaskHandle a = host->StartTask(loop(Counted{}));
    h.Step(2);
    // One step ran inside StartTask and one in each of the two frames: 1 + 2 = 3.
    EXPECT_EQ(steps, 3);
    host->GetNode().Destroy();
    h.Step(); // resumes once more in this frame, then the owner goes
    const int atDestroy = steps;
    EXPECT_TRUE(a.IsDone());
    EXPECT_TRUE(a.WasStopped());
    h.Step(3);
    EXPECT_EQ(steps, atDestroy);

    // The first owner is gone by now, so the screen change is tried on the other one.
    TaskHandle b = other->StartTask(loop(Counted{}));
    h.Rt().LoadScreen("B");
    h.Step();
    EXPECT_TRUE(b.WasStopped());
    // Both endless loops were cut off at a wait, so zero means that their frames were destroyed
    // along with their parameters.
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(TaskTest, AwaitingAnotherTaskResumesInTheSameFrameItFinishes) {
    std::uint64_t innerEnd = 0, outerResumed = 0;
    h.Step();
    host->StartTask(TaskFrom([&]() -> Task {
        TaskHandle inner = host->StartTask(TaskFrom([&]() -> Task {
            co_await NextFrame();
            co_await NextFrame();
            innerEnd = Frame();
        }));
        co_await inner;
        outerResumed = Frame();
    }));
    h.Step(3);
    // Both variables start at 0, so the equality below would also hold if neither task had got
    // that far. This check rules that out.
    EXPECT_NE(innerEnd, 0u);
    EXPECT_EQ(outerResumed, innerEnd);
}

TEST_F(TaskTest, AwaitingAFinishedOrStoppedTaskDoesNotHang) {
    bool after = false;
    TaskHandle quick = host->StartTask([]() -> Task { co_return; }());
    ASSERT_TRUE(quick.IsDone());
    TaskHandle forever = other->StartTask([]() -> Task {
        for (;;)
            co_await NextFrame();
    }());
    host->StartTask(TaskFrom([&]() -> Task {
        co_await quick;
        co_await forever;
        after = true;
    }));
    h.Step(2);
    EXPECT_FALSE(after);
    // The task never reaches its own end, so the stop itself has to release whoever awaits it.
    forever.Stop();
    h.Step();
    EXPECT_TRUE(after);
}

TEST_F(TaskTest, YieldHandsOutValuesAndWaitsAFrame) {
    h.Step();
    const auto start = Frame();
    std::vector<std::uint64_t> frames;
    // A named lambda outlives the task, so its captures stay valid.
    auto body = [&]() -> Task {
        co_yield 1;
        frames.push_back(Frame());
        co_yield std::string("last");
        frames.push_back(Frame());
    };
    TaskHandle t = host->StartTask(body());
    // The body has already run to its first co_yield inside StartTask. any_cast throws on a
    // different type, so these checks cover the stored type too.
    EXPECT_EQ(std::any_cast<int>(t.LastYielded()), 1);
    h.Step();
    EXPECT_EQ(std::any_cast<std::string>(t.LastYielded()), "last");
    h.Step();
    EXPECT_TRUE(t.IsDone());
    // Finishing without another co_yield does not clear the last value.
    EXPECT_EQ(std::any_cast<std::string>(t.LastYielded()), "last");
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{start + 1, start + 2}));
}

TEST_F(TaskTest, TaskStoppingItselfWhileRunningIsDestroyedAtItsNextWait) {
    bool pastWait = false;
    TaskHandle self;
    self = host->StartTask(TaskFrom([&]() -> Task {
        co_await NextFrame();
        // Destroying a coroutine that is not suspended is undefined behaviour, so the stop can
        // take effect only once the body reaches its next wait.
        host->StopAllTasks(); // stops this very task
        co_await NextFrame();
        pastWait = true;
    }));
    h.Step(3);
    EXPECT_TRUE(self.WasStopped());
    EXPECT_FALSE(pastWait);
}

TEST_F(TaskTest, WaitUntilDoesNotSuspendWhenAlreadyTrueAndResumesWhenTrue) {
    bool flag = false;
    int stage = 0;
    host->StartTask(TaskFrom([&]() -> Task {
        // The condition holds at the first check, so the body goes straight on and stage is 1
        // before StartTask returns.
        co_await WaitUntil([] { return true; });
        stage = 1;
        co_await WaitUntil([&] { return flag; });
        stage = 2;
    }));
    EXPECT_EQ(stage, 1);
    h.Step(3);
    EXPECT_EQ(stage, 1);
    flag = true;
    h.Step();
    EXPECT_EQ(stage, 2);
}

TEST_F(TaskTest, AwaitingAnUnstartedTaskRunsItOnTheSameOwner) {
    std::vector<int> order;
    TaskHandle outer = host->StartTask(TaskFrom([&]() -> Task {
        // This awaits a Task and not a TaskHandle: nothing has started it yet, so the await does.
        co_await AppendAfterAFrame(order, 1);
        order.push_back(2);
    }));
    EXPECT_TRUE(order.empty());
    // One frame is enough for both: the inner task appends 1 and ends, and the outer one goes on
    // in the same frame to append 2.
    h.Step();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(outer.IsDone());

    // Both end with the owner. The destroy is deferred to the end of the
    // frame, so the child still runs once in it.
    TaskHandle second = host->StartTask(TaskFrom([&]() -> Task {
        co_await AppendAfterAFrame(order, 3);
        co_await AppendAfterAFrame(order, 4);
        order.push_back(5);
    }));
    host->GetNode().Destroy();
    h.Step(3);
    EXPECT_TRUE(second.WasStopped());
    // 3 was appended in the frame of the destroy; 4 would have needed one more frame.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(TaskTest, ReadyTasksResumeInStartOrder) {
    std::vector<int> order;
    // Each task runs to its wait at once, so all three become ready in the same frame and only
    // their start order can decide.
    for (int i = 0; i < 3; ++i)
        host->StartTask(AppendAfterAFrame(order, i));
    h.Step();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}
