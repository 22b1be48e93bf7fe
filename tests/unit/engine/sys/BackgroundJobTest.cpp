// Work handed off the main thread (BackgroundJob), its result taken by a
// frame task, stepped by hand on the headless runtime.

#include "engine/sys/BackgroundJob.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/testing/Harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace engine;

namespace {

// Empty on purpose: the tests need a component only to own the tasks they start.
class Host : public Component {};

class BackgroundJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h.AddScreen("A", [this] { host = &h.Rt().CreateRoot("Host").AddComponent<Host>(); });
        h.AddScreen("B", [this] { h.Rt().CreateRoot("B"); });
        h.Load("A");
        h.Step();
    }
    Harness h{{.clock = eClockMode::WallClock}};
    Ref<Host> host;
};

} // namespace

TEST_F(BackgroundJobTest, AJobRunsOffTheMainThreadAndItsResultIsTakenInAFrame) {
    const auto mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    std::optional<int> taken;
    std::thread::id takenOn;
    // ranOn is a plain variable written by the job. The test reads it after taken is set, which
    // happens after the task has awaited the job, so the two threads do not touch it at once.
    auto job = BackgroundJob<int>::Run([&ranOn] {
        ranOn = std::this_thread::get_id();
        return 42;
    });
    host->StartTask(TaskFrom([&, job]() mutable -> Task {
        co_await job;
        taken = job.Take();
        takenOn = std::this_thread::get_id();
    }));
    ASSERT_TRUE(h.RunFor([&] { return taken.has_value(); }, 10));
    EXPECT_EQ(*taken, 42);
    EXPECT_NE(ranOn, mainThread);
    EXPECT_EQ(takenOn, mainThread) << "the result is taken by the frame loop";
}

TEST_F(BackgroundJobTest, AJobOutlivesTheTaskThatWaitedForIt) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<int>(7);
    // Observes the result without owning it, so expired() tells when the last owner has gone.
    std::weak_ptr<int> watch = result;
    // The pointer is moved in and moved out again, which leaves the job's result as its one owner.
    // Without mutable the capture would be const and the return would copy it.
    auto job = BackgroundJob<std::shared_ptr<int>>::Run([release, result = std::move(result)]() mutable {
        while (!release->load())
            std::this_thread::yield();
        return std::move(result);
    });
    bool resumed = false;
    host->StartTask(TaskFrom([&resumed, job]() mutable -> Task {
        co_await job;
        resumed = true;
    }));
    h.Step();
    // release is still false, so the job cannot have finished and the task is still waiting when
    // its screen goes.
    h.Load("B"); // the waiting task ends with its screen
    h.Step(2);
    release->store(true);
    ASSERT_TRUE(h.RunFor([&] { return job.IsDone(); }, 10));
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(watch.expired()) << "the result waits in the job";
    // reset() drops the pointer Take handed over; watch expiring right after shows that the job
    // kept no second owner.
    job.Take().reset();
    EXPECT_TRUE(watch.expired());
}
