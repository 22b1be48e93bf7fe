// FrameTaskWithData: runs a frame task on an owner, performs its waits and
// keeps the last value it yielded.

#include "catalogue/FrameTaskWithData.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/testing/Harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace engine;

namespace {

// Does nothing itself; it gives the tasks a component to run on, whose node a test can destroy.
class Owner : public Component {};

// The counter reads 1 while the task sits in its wait and 2 once it has run to the end. The two
// yields differ in type, so a test can tell the last value from the earlier one. The counter is
// passed by value, so the coroutine holds its own share of it across the wait.
Task YieldsTwiceWithAWait(std::shared_ptr<int> steps) {
    ++*steps;
    co_yield 1;
    co_await WaitForSeconds(0.5);
    ++*steps;
    co_yield std::string("last");
}

Task YieldsNothing(std::shared_ptr<int> steps) {
    co_await NextFrame();
    ++*steps;
}

Task Inner(std::shared_ptr<int> steps) {
    co_await WaitForSeconds(0.25);
    ++*steps;
}

// Reads the counter only after Inner has finished, so it yields 1; without the nested wait it
// would yield 0.
Task AwaitsAnotherTask(std::shared_ptr<int> steps) {
    co_await Inner(steps);
    co_yield *steps;
}

class FrameTaskWithDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h.AddScreen("Main", [] { Runtime::Get().CreateRoot("Owner").AddComponent<Owner>(); });
        h.Load("Main");
        h.Step();
        owner = h.Find("Owner")->GetComponent<Owner>();
        ASSERT_NE(owner, nullptr);
    }
    Harness h; // fixed steps of 1/60 s
    Owner* owner = nullptr;
    std::shared_ptr<int> steps = std::make_shared<int>(0);
};

} // namespace

TEST_F(FrameTaskWithDataTest, PerformsTheWaitsAndKeepsTheLastYieldedValue) {
    auto wrapper = FrameTaskWithData::Create(*owner, YieldsTwiceWithAWait(steps));
    EXPECT_EQ(*steps, 1); // ran at once up to its first wait
    EXPECT_FALSE(wrapper->task.IsDone());
    // Ten steps of 1/60 s are about 0.17 s, well short of the 0.5 s wait.
    h.Step(10);
    EXPECT_FALSE(wrapper->task.IsDone()); // still in its half-second wait
    EXPECT_EQ(*steps, 1);
    EXPECT_TRUE(h.StepUntil([&] { return wrapper->task.IsDone(); }, 60));
    EXPECT_EQ(*steps, 2);
    EXPECT_EQ(wrapper->ResultAs<std::string>(), "last");
    EXPECT_EQ(wrapper->ResultAs<int>(), 0); // not an int: the default
}

TEST_F(FrameTaskWithDataTest, ARoutineThatYieldsNothingLeavesNoResult) {
    auto wrapper = FrameTaskWithData::Create(*owner, YieldsNothing(steps));
    EXPECT_TRUE(h.StepUntil([&] { return wrapper->task.IsDone(); }, 10));
    EXPECT_EQ(*steps, 1);
    EXPECT_FALSE(wrapper->result.has_value());
}

TEST_F(FrameTaskWithDataTest, WaitsForANestedTask) {
    auto wrapper = FrameTaskWithData::Create(*owner, AwaitsAnotherTask(steps));
    EXPECT_TRUE(h.StepUntil([&] { return wrapper->task.IsDone(); }, 60));
    EXPECT_EQ(wrapper->ResultAs<int>(), 1);
}

TEST_F(FrameTaskWithDataTest, RunsOnAfterItsMakerLetsGoAndEndsWithItsOwner) {
    std::weak_ptr<FrameTaskWithData> weak;
    // A handle of its own lets the test see the task end without holding the wrapper.
    TaskHandle handle;
    {
        auto wrapper = FrameTaskWithData::Create(*owner, YieldsTwiceWithAWait(steps));
        weak = wrapper;
        handle = wrapper->task;
    }
    EXPECT_FALSE(weak.expired()); // kept alive by its own task
    EXPECT_TRUE(h.StepUntil([&] { return handle.IsDone(); }, 60));
    EXPECT_EQ(*steps, 2);

    // The counter stands at 2 here; the first part of this run makes it 3, and a resume after the
    // wait would make it 4.
    auto second = FrameTaskWithData::Create(*owner, YieldsTwiceWithAWait(steps));
    h.Find("Owner")->Destroy();
    // A destroyed node goes at the end of a frame, so one step must pass before the task shows as
    // stopped.
    h.Step();
    EXPECT_TRUE(second->task.IsDone());
    EXPECT_TRUE(second->task.WasStopped());
    EXPECT_EQ(*steps, 3); // never resumed after its owner went
}
