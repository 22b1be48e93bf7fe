// Long walks spread over frames (FrameBudget), stepped by hand on the
// headless runtime.

#include "engine/core/FrameBudget.h"
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/testing/Harness.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace engine;

namespace {

class Host : public Component {};

class FrameBudgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h.AddScreen("A", [this] { host = &h.Rt().CreateRoot("Host").AddComponent<Host>(); });
        h.Load("A");
        h.Step();
    }
    Harness h{{.clock = eClockMode::WallClock}};
    Ref<Host> host;
};

} // namespace

// 2000 items of at least 5 microseconds take 10 ms or more, about 50 shares of 200 microseconds;
// asking for more than 5 frames leaves wide room for uneven timing.
TEST_F(FrameBudgetTest, AWalkWithABudgetSpreadsOverFramesAndVisitsEveryItem) {
    constexpr int kItems = 2000;
    int visited = 0;
    std::uint64_t first = 0, last = 0;
    host->StartTask(TaskFrom([&]() -> Task {
        FrameBudget budget(std::chrono::microseconds(200));
        first = h.Rt().FrameCount();
        for (int i = 0; i < kItems; ++i) {
            // About 5 microseconds an item: ten times the share in all.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(5);
            while (std::chrono::steady_clock::now() < until) {
            }
            ++visited;
            // The check comes after an item's work, so a frame gets through at least one item even
            // when that item alone uses up the share.
            if (budget.Spent())
                co_await NextFrame();
        }
        last = h.Rt().FrameCount();
    }));
    // The count alone is not enough: after the last item the budget may still send the task into
    // another frame before last is set.
    ASSERT_TRUE(h.RunFor([&] { return visited == kItems && last != 0; }, 30));
    EXPECT_GT(last, first + 5) << "the walk took one frame";
}
