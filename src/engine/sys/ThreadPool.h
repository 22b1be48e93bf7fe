#pragma once
// ThreadPool: a fixed set of worker threads that run queued work items in
// queue order (several at once, one per worker). Queuing never blocks on the
// work: it appends under a short lock and wakes a worker.
//
// Shutdown (also the destructor) lets every worker finish the item it is
// running, drops the items that no worker has started yet (their callables
// are destroyed unrun, releasing what they captured), and joins the workers.
// Items queued after shutdown are refused.
//
// A work item that throws is caught and logged; the worker carries on.
// Each finished item wakes an idle frame loop (FrameWake), since what it
// made is for the main thread.
//
// Default() is the process-wide pool, made on first use with
// DefaultWorkerCount() workers and shut down at process exit.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class ThreadPool {
  public:
    // hardware_concurrency clamped to 2..4.
    static int DefaultWorkerCount();
    static ThreadPool& Default();

    explicit ThreadPool(int workerCount = DefaultWorkerCount());
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Returns false (and drops `work`) when the pool is shut down or `work` is empty.
    bool QueueUserWorkItem(std::function<void()> work);

    // See the top of this file. Idempotent; must not be called from one of
    // this pool's own workers (it would wait for itself).
    void Shutdown();

    int WorkerCount() const { return m_workerCount; }
    // Items queued and not yet taken by a worker.
    std::size_t PendingCount() const;
    bool IsShutDown() const;

  private:
    void WorkerLoop();

    std::mutex m_joinMutex;     // held by Shutdown while it joins
    mutable std::mutex m_mutex; // guards m_queue and m_stopping
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    int m_workerCount = 0;
    std::vector<std::thread> m_workers; // touched by the constructor and Shutdown only
};

} // namespace engine
