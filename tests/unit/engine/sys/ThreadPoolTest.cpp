/*
 * Runs a worker pool on real threads and checks queuing, shutdown, failing and empty items, and
 * the shared default pool. Work items report through atomics or a promise, and the tests wait for
 * those with a deadline, because items finish in their own time. Where a test needs workers to be
 * busy, it parks them on a Gate, looks at the queue and then opens the gate. Counted is carried
 * inside queued items to show when the pool lets go of them.
 */
#include "engine/sys/ThreadPool.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace engine;
using namespace std::chrono_literals;

namespace {

// Waits for `pred` with a deadline; true when it held in time.
template <class Pred> bool WaitFor(Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock, so one that already holds passes without sleeping,
    // even with a limit of zero.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The predicate is called again about each millisecond on the waiting thread, so whatever
        // it reads must be atomic or locked.
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A gate the test opens; work items wait on it (with a deadline, so a
// broken test cannot hang).
class Gate {
  public:
    // The flag changes under the lock, so a waiter cannot test it, miss the notification and then
    // sleep. The gate never closes again: later waits return at once.
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    // Returns false when ten seconds pass first. The predicate covers spurious wakeups and a gate
    // opened before the wait began.
    bool Wait() {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, 10s, [this] { return m_open; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Counts living instances. Declaring the copy constructor suppresses the implicit move
// constructor, so moving an item that holds one also copies, and the count stays right however the
// pool passes items around.
struct Counted {
    static inline std::atomic<int> live{0};
    Counted() { ++live; }
    Counted(const Counted&) { ++live; }
    ~Counted() { --live; }
};

} // namespace

TEST(ThreadPool, RunsEveryItemQueuedFromManyThreads) {
    ThreadPool pool(3);
    EXPECT_EQ(pool.WorkerCount(), 3);
    std::atomic<int> ran{0};
    std::mutex idsMutex;
    std::set<std::thread::id> ids;
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([&] {
            for (int i = 0; i < 250; ++i)
                EXPECT_TRUE(pool.QueueUserWorkItem([&] {
                    {
                        // The set is shared by the workers. The inner braces release the lock
                        // before the item is counted as done.
                        std::lock_guard lock(idsMutex);
                        ids.insert(std::this_thread::get_id());
                    }
                    ++ran;
                }));
        });
    for (auto& t : producers)
        t.join();
    // Four producers with 250 items each make 1000.
    EXPECT_TRUE(WaitFor([&] { return ran.load() == 1000; })) << ran.load();
    std::lock_guard lock(idsMutex);
    // An upper bound only: one fast worker could take items meant for the others, so fewer than
    // three ids is fine.
    EXPECT_LE(ids.size(), 3u);
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u) << "items run on workers, never on the caller";
}

TEST(ThreadPool, QueuingReturnsAtOnceWhileEveryWorkerIsBusy) {
    ThreadPool pool(2);
    Gate gate;
    std::atomic<int> started{0};
    std::atomic<int> ran{0};
    for (int i = 0; i < 2; ++i)
        pool.QueueUserWorkItem([&] {
            ++started;
            gate.Wait();
            ++ran;
        });
    // Until both items have started, one might still sit in the queue and be counted as pending
    // below.
    ASSERT_TRUE(WaitFor([&] { return started.load() == 2; }));
    // Both workers are held at the gate; these only join the queue.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(pool.QueueUserWorkItem([&] { ++ran; }));
    // Running items are not pending: 52 were queued, two were taken by workers, 50 remain.
    EXPECT_EQ(pool.PendingCount(), 50u);
    EXPECT_EQ(ran.load(), 0);
    gate.Open();
    EXPECT_TRUE(WaitFor([&] { return ran.load() == 52; }));
}

TEST(ThreadPool, ShutdownFinishesRunningItemsAndDropsQueuedOnes) {
    // The counter is static and outlives a test, so it starts from a known zero.
    Counted::live = 0;
    // One worker, so the item at the gate keeps the five later ones queued. Held by pointer so
    // that the test can destroy the pool before its last check.
    auto pool = std::make_unique<ThreadPool>(1);
    Gate gate;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<int> queuedRan{0};
    pool->QueueUserWorkItem([&] {
        started = true;
        gate.Wait();
        finished = true;
    });
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    for (int i = 0; i < 5; ++i)
        pool->QueueUserWorkItem([&, c = Counted()] { ++queuedRan; });
    EXPECT_EQ(Counted::live.load(), 5);

    // Shutdown waits for the running item; open the gate from another thread
    // once shutdown has begun (it refuses new items from then on).
    std::thread opener([&] {
        // Opening the gate any earlier would free the worker to start on the queued items, and
        // queuedRan might no longer be 0.
        WaitFor([&] { return pool->IsShutDown(); });
        gate.Open();
    });
    pool->Shutdown();
    opener.join();

    EXPECT_TRUE(finished.load()) << "the running item ran to its end";
    EXPECT_EQ(queuedRan.load(), 0) << "queued items were dropped";
    EXPECT_EQ(Counted::live.load(), 0) << "dropped items released their captures";
    EXPECT_FALSE(pool->QueueUserWorkItem([&] { ++queuedRan; })) << "refused after shutdown";
    pool->Shutdown(); // again: harmless
    // Destroying a pool that was already shut down must not run anything late either.
    pool.reset();
    EXPECT_EQ(queuedRan.load(), 0);
}

TEST(ThreadPool, AFailingItemIsLoggedAndTheWorkerCarriesOn) {
    LogCapture log;
    Log::SetEchoToStderr(false);
    // With a single worker, the second item is reached only by getting past the one that throws.
    ThreadPool pool(1);
    std::atomic<bool> after{false};
    pool.QueueUserWorkItem([] { throw std::runtime_error("decoder exploded"); });
    pool.QueueUserWorkItem([&] { after = true; });
    EXPECT_TRUE(WaitFor([&] { return after.load(); }));
    EXPECT_TRUE(log.HasContaining(eLogLevel::Error, "decoder exploded"));
    // The echo setting belongs to Log as a whole, so it is put back for the tests that follow.
    Log::SetEchoToStderr(true);
}

TEST(ThreadPool, RefusesAnEmptyItem) {
    ThreadPool pool(1);
    // Calling an empty std::function throws, so it is turned away when queued rather than failing
    // on a worker.
    EXPECT_FALSE(pool.QueueUserWorkItem(std::function<void()>()));
}

TEST(ThreadPool, TheDefaultPoolIsSharedAndSizedTwoToFour) {
    EXPECT_GE(ThreadPool::DefaultWorkerCount(), 2);
    EXPECT_LE(ThreadPool::DefaultWorkerCount(), 4);
    // This pool is shared by the whole process, so the test does not shut it down: it would refuse
    // items from then on.
    ThreadPool& a = ThreadPool::Default();
    EXPECT_EQ(&a, &ThreadPool::Default());
    EXPECT_EQ(a.WorkerCount(), ThreadPool::DefaultWorkerCount());
    std::promise<int> done;
    auto result = done.get_future();
    ASSERT_TRUE(a.QueueUserWorkItem([&] { done.set_value(7); }));
    // get() alone would block without limit if the item were lost; the timed wait turns that into
    // a failure.
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), 7);
}
