/*
 * Checks a dispatcher that carries work from other threads into the main thread's per-frame step.
 * RunOnMainThread queues actions that run as a batch in posting order; after the batch, each
 * waiting RunAfter entry has its predicate asked and runs once that is true. RunAsync goes the
 * other way, onto a pool thread. The fixture initializes the dispatcher before loading a screen,
 * and most tests post recorded names, step the harness frame by frame and compare the shared list
 * of what ran.
 */
#include "qr/QDispatcher.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/testing/Harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace engine;

namespace {

// Runs its callback in its per-frame step.
class Hook : public Component {
  public:
    explicit Hook(std::function<void()> f) : fn(std::move(f)) {}
    std::function<void()> fn;

  private:
    // Calling an empty std::function throws, so a hook without a callback does nothing.
    void OnUpdate() override {
        if (fn)
            fn();
    }
};

class QDispatcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Initialized before the first screen loads, so the dispatcher steps ahead of components
        // that a screen adds later. The screen change test depends on that order.
        QDispatcher::Initialize();
        h.AddScreen("First", [] { Runtime::Get().CreateRoot("Canvas"); });
        h.AddScreen("Second", [] { Runtime::Get().CreateRoot("Canvas"); });
        h.Load("First");
        h.Step();
    }

    // What ran, in order; touched on the main thread only.
    std::vector<std::string> ran;
    // The name is copied into the action, which may run frames after the argument is gone. The
    // action also holds this, so it must not outlive the fixture.
    std::function<void()> Record(std::string name) {
        return [this, name] { ran.push_back(name); };
    }

    // Declared after the list, so it is torn down first and the list outlasts the runtime whose
    // actions write to it.
    Harness h;
};

using Strings = std::vector<std::string>;

} // namespace

TEST_F(QDispatcherTest, InitializeMakesOneKeptObjectOnce) {
    QDispatcher* first = QDispatcher::Instance();
    ASSERT_NE(first, nullptr);
    // A second call has to keep the existing object: same pointer, and still one root of that
    // name.
    QDispatcher::Initialize();
    EXPECT_EQ(QDispatcher::Instance(), first);
    int roots = 0;
    for (auto& r : h.Rt().Roots())
        roots += r->Name() == "QDispatcher";
    EXPECT_EQ(roots, 1);
    h.Load("Second");
    h.Step(2);
    EXPECT_EQ(QDispatcher::Instance(), first);
    EXPECT_EQ(h.Rt().ActiveScreenName(), "Second");
}

TEST_F(QDispatcherTest, ManyPostsBetweenTwoFramesRunAtTheNextStepInPostingOrder) {
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i)
            QDispatcher::RunOnMainThread([&order, i] { order.push_back(i); });
    });
    // With the worker joined before the first Step, all 1000 actions are queued when the frame
    // begins, and one step has to run them all.
    worker.join();
    EXPECT_TRUE(order.empty()); // never inside the post
    h.Step();
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
    h.Step(3);
    EXPECT_EQ(order.size(), 1000u); // each once
}

TEST_F(QDispatcherTest, PostsFromSeveralThreadsRunOnceEachInEachThreadsOrder) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    const auto mainThread = std::this_thread::get_id();
    // These counters and lists need no lock because they are touched on the main thread only;
    // offMain checks that very assumption.
    std::vector<std::vector<int>> seen(kThreads);
    int total = 0;
    bool offMain = false;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // The threads spin until all are started, so that their posts overlap instead of
            // coming one thread after another.
            while (!go.load())
                std::this_thread::yield();
            // t and i are copied because the action runs after the loop has moved on. What is
            // captured by reference belongs to the test and lives until the threads are joined and
            // the queue is drained.
            for (int i = 0; i < kPerThread; ++i)
                QDispatcher::RunOnMainThread([&, t, i] {
                    offMain = offMain || std::this_thread::get_id() != mainThread;
                    seen[static_cast<std::size_t>(t)].push_back(i);
                    ++total;
                });
        });
    go = true;
    // Frames run while the threads post.
    const bool done = h.RunFor([&] { return total == kThreads * kPerThread; }, 30.0);
    // Joined before the first ASSERT, since its early return would destroy joinable threads and
    // end the process.
    for (auto& th : threads)
        th.join();
    // Extra frames would push the total past 16000 if an action were run twice.
    h.Step(2);
    ASSERT_TRUE(done) << total;
    EXPECT_EQ(total, kThreads * kPerThread);
    EXPECT_FALSE(offMain);
    // Order is promised within one thread only; how the threads interleave is left open.
    for (int t = 0; t < kThreads; ++t) {
        const auto& s = seen[static_cast<std::size_t>(t)];
        ASSERT_EQ(s.size(), static_cast<std::size_t>(kPerThread)) << t;
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(s[static_cast<std::size_t>(i)], i) << "thread " << t;
    }
}

TEST_F(QDispatcherTest, APostFromARunningActionWaitsForTheNextStep) {
    QDispatcher::RunOnMainThread([this] {
        ran.push_back("outer");
        QDispatcher::RunOnMainThread(Record("inner"));
    });
    QDispatcher::RunOnMainThread(Record("after outer"));
    // The batch is fixed when the step begins: "inner" is posted while "after outer" still waits,
    // but it does not join this batch. This also keeps an action that reposts itself from holding
    // the frame forever.
    h.Step();
    EXPECT_EQ(ran, (Strings{"outer", "after outer"}));
    h.Step();
    EXPECT_EQ(ran, (Strings{"outer", "after outer", "inner"}));
    h.Step();
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(QDispatcherTest, APostFromAnotherThreadDuringABatchRunsOnceAtTheNextStep) {
    std::mutex m;
    std::condition_variable cv;
    bool ask = false, posted = false;
    std::thread worker([&] {
        std::unique_lock lock(m);
        // If the request does not come within the limit, the worker leaves without posting, so the
        // join below cannot hang.
        if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return ask; }))
            return;
        // This post has to return while the main thread is still inside an action. If the
        // dispatcher held its queue lock while running actions, the worker would block here and
        // the wait in the first action would time out.
        QDispatcher::RunOnMainThread(Record("from worker"));
        posted = true;
        cv.notify_all();
    });
    bool workerPosted = false;
    QDispatcher::RunOnMainThread([&] {
        ran.push_back("first");
        std::unique_lock lock(m);
        ask = true;
        cv.notify_all();
        // Waiting releases the mutex, which lets the worker in. The action goes on only after the
        // post is made, so the post surely falls inside the running batch.
        workerPosted = cv.wait_for(lock, std::chrono::seconds(10), [&] { return posted; });
    });
    QDispatcher::RunOnMainThread(Record("second"));
    h.Step();
    worker.join();
    ASSERT_TRUE(workerPosted);
    EXPECT_EQ(ran, (Strings{"first", "second"}));
    h.Step();
    EXPECT_EQ(ran, (Strings{"first", "second", "from worker"}));
    h.Step(2);
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(QDispatcherTest, RunAfterRunsReadyEntriesNewestFirstAfterTheBatch) {
    QDispatcher::RunAfter([] { return true; }, Record("older"));
    QDispatcher::RunAfter([] { return true; }, Record("newer"));
    QDispatcher::RunOnMainThread(Record("posted"));
    EXPECT_EQ(QDispatcher::PendingRunAfterCount(), 2u);
    EXPECT_TRUE(ran.empty());
    // "posted" was queued last but runs first, as the batch comes before the run-after pass. That
    // pass then goes from the newest entry to the oldest.
    h.Step();
    EXPECT_EQ(ran, (Strings{"posted", "newer", "older"}));
    EXPECT_EQ(QDispatcher::PendingRunAfterCount(), 0u);
    h.Step(2);
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(QDispatcherTest, APredicateThatStaysFalseIsAskedOncePerFrame) {
    int asked = 0;
    bool open = false;
    QDispatcher::RunAfter(
        [&] {
            ++asked;
            return open;
        },
        Record("opened"));
    for (int frame = 1; frame <= 50; ++frame) {
        h.Step();
        ASSERT_EQ(asked, frame);
    }
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(QDispatcher::PendingRunAfterCount(), 1u);
    // Fifty frames asked fifty times. The 51st answer is true, so the action runs and the entry is
    // removed; the three frames after it leave the count at 51.
    open = true;
    h.Step();
    EXPECT_EQ(ran, (Strings{"opened"}));
    h.Step(3);
    EXPECT_EQ(asked, 51);
    EXPECT_EQ(QDispatcher::PendingRunAfterCount(), 0u);
}

TEST_F(QDispatcherTest, EntriesAddedDuringThePassWaitForTheNextFrame) {
    QDispatcher::RunAfter(
        [this] {
            // Adds an entry from inside a predicate: the list may move.
            for (int i = 0; i < 40; ++i)
                QDispatcher::RunAfter([] { return false; }, [] {});
            return true;
        },
        [this] {
            ran.push_back("first");
            QDispatcher::RunAfter([] { return true; }, Record("added by the action"));
        });
    h.Step();
    EXPECT_EQ(ran, (Strings{"first"}));
    // The predicate added 40 entries and the action 1, while the entry that ran is gone: 41. None
    // of the new ones was asked in this pass, or "added by the action" would have run already. In
    // the next frame it runs and leaves the 40 whose predicates stay false.
    EXPECT_EQ(QDispatcher::PendingRunAfterCount(), 41u);
    h.Step();
    EXPECT_EQ(ran, (Strings{"first", "added by the action"}));
    EXPECT_EQ(QDispatcher::PendingRunAfterCount(), 40u);
}

TEST_F(QDispatcherTest, AFailedActionLeavesTheRestOfItsBatchForTheNextStep) {
    bool predicateAsked = false;
    QDispatcher::RunAfter(
        [&] {
            predicateAsked = true;
            return true;
        },
        Record("run-after"));
    QDispatcher::RunOnMainThread(Record("a1"));
    QDispatcher::RunOnMainThread([this] {
        ran.push_back("a2 throws");
        throw std::runtime_error("broken action");
    });
    QDispatcher::RunOnMainThread(Record("a3"));
    QDispatcher::RunOnMainThread(Record("a4"));
    // The throw ends this step's batch after a2. The action that threw is dropped, while a3 and a4
    // are kept.
    h.Step();
    EXPECT_EQ(ran, (Strings{"a1", "a2 throws"}));
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Error, "broken action"));
    EXPECT_FALSE(predicateAsked); // that frame's run-after pass is skipped
    // Posted after the failure: runs after what the failed batch left.
    QDispatcher::RunOnMainThread(Record("a5"));
    // The leftovers go ahead of the newer post, giving a3, a4, a5, and the run-after pass that was
    // skipped follows in the same frame.
    h.Step();
    EXPECT_EQ(ran, (Strings{"a1", "a2 throws", "a3", "a4", "a5", "run-after"}));
    h.Step(3);
    EXPECT_EQ(ran.size(), 6u); // nothing twice
    EXPECT_EQ(h.Log().Count(eLogLevel::Error, "A dispatched action failed: broken action"), 1u);
}

TEST_F(QDispatcherTest, FailuresInTheLeftoverBatchAlsoRunNothingTwice) {
    QDispatcher::RunOnMainThread([] { throw std::runtime_error("one"); });
    // An int is no std::exception and has no message to quote, so it is logged as an unknown
    // failure.
    QDispatcher::RunOnMainThread([] { throw 42; });
    QDispatcher::RunOnMainThread(Record("last"));
    // Each step stops at its first failure: the first drops "one", the second drops the 42, and
    // the third reaches "last". If a failed action stayed queued, the ones behind it would wait
    // forever.
    h.Step();
    EXPECT_TRUE(ran.empty());
    h.Step();
    EXPECT_TRUE(ran.empty());
    h.Step();
    EXPECT_EQ(ran, (Strings{"last"}));
    h.Step(2);
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(h.Log().Count(eLogLevel::Error, "A dispatched action failed: one"), 1u);
    EXPECT_EQ(h.Log().Count(eLogLevel::Error, "A dispatched action failed: unknown failure"), 1u);
}

TEST_F(QDispatcherTest, ARunAfterEntryThatFailsIsRemovedAndTheOthersStillRun) {
    int badPredicateAsked = 0, badExecRan = 0;
    QDispatcher::RunAfter([] { return true; }, Record("oldest"));
    QDispatcher::RunAfter(
        [&]() -> bool {
            ++badPredicateAsked;
            throw std::runtime_error("bad predicate");
        },
        Record("never"));
    QDispatcher::RunAfter([] { return true; },
                          [&] {
                              ++badExecRan;
                              throw std::runtime_error("bad action");
                          });
    QDispatcher::RunAfter([] { return true; }, Record("newest"));
    // The pass goes newest, bad action, bad predicate, oldest. Unlike in a posted batch, a failure
    // here does not stop the rest: "oldest" still runs in the same frame, and both failed entries
    // are removed rather than tried again.
    h.Step();
    EXPECT_EQ(ran, (Strings{"newest", "oldest"}));
    EXPECT_EQ(badPredicateAsked, 1);
    EXPECT_EQ(badExecRan, 1);
    EXPECT_EQ(QDispatcher::PendingRunAfterCount(), 0u);
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Error, "bad predicate"));
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Error, "bad action"));
    h.Step(3);
    EXPECT_EQ(badPredicateAsked, 1);
    EXPECT_EQ(badExecRan, 1);
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(QDispatcherTest, PendingActionsSurviveAScreenChange) {
    // A component of the first screen steps after the dispatcher: what it
    // posts in the frame that asks for the load is still pending when the
    // screen changes.
    Runtime::Get().CreateRoot("Poster").AddComponent<Hook>([this] {
        QDispatcher::RunOnMainThread(Record("posted before the load"));
        // This only asks for the change, which happens at the end of the frame. The dispatcher has
        // already stepped by then, so the post above has to outlive the screen that made it.
        Screens::Load("Second");
    });
    h.AddScreen("Third", [this] {
        Runtime::Get().CreateRoot("Canvas");
        QDispatcher::RunOnMainThread(Record("posted by the setup"));
    });
    h.Step(); // the hook starts
    ASSERT_EQ(h.Rt().ActiveScreenName(), "Second");
    ran.clear();
    // The post of the last frame on "First" runs on "Second".
    h.Step();
    EXPECT_EQ(ran, (Strings{"posted before the load"}));
    ran.clear();

    h.Load("Third");
    // The setup posts after the dispatcher's turn in this frame, so the list stays empty until the
    // following step.
    h.Step(); // the load happens at the end of this frame
    EXPECT_EQ(h.Rt().ActiveScreenName(), "Third");
    EXPECT_TRUE(ran.empty());
    h.Step();
    EXPECT_EQ(ran, (Strings{"posted by the setup"}));
}

TEST_F(QDispatcherTest, RunAsyncRunsOnAPoolThread) {
    const auto mainThread = std::this_thread::get_id();
    // Pool threads write these while the main thread polls, so they are atomic.
    std::atomic<bool> plainOffMain{false}, withStateOffMain{false};
    std::atomic<int> stateSeen{0};
    std::atomic<int> finished{0};
    QDispatcher::RunAsync([&] {
        plainOffMain = std::this_thread::get_id() != mainThread;
        // Counted last, after the result is stored: once the main thread sees 2, both flags and
        // the state are in place.
        ++finished;
    });
    QDispatcher::RunAsync(
        [&](std::any state) {
            withStateOffMain = std::this_thread::get_id() != mainThread;
            // any_cast needs the exact type, so this works because the state below is made from
            // the int 17.
            stateSeen = std::any_cast<int>(state);
            ++finished;
        },
        std::any(17));
    // No frame is stepped while waiting, so the work cannot depend on the main loop. The deadline
    // turns a lost task into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (finished.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(finished.load(), 2);
    EXPECT_TRUE(plainOffMain.load());
    EXPECT_TRUE(withStateOffMain.load());
    EXPECT_EQ(stateSeen.load(), 17);
}
