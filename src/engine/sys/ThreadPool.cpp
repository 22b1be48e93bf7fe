#include "engine/sys/ThreadPool.h"

#include "engine/core/FrameWake.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <string>

namespace engine {

int ThreadPool::DefaultWorkerCount() {
    const unsigned hw = std::thread::hardware_concurrency(); // 0 when unknown
    return std::clamp(static_cast<int>(hw), 2, 4);
}

ThreadPool& ThreadPool::Default() {
    static ThreadPool pool;
    return pool;
}

ThreadPool::ThreadPool(int workerCount) {
    assert(workerCount > 0 && "ThreadPool needs at least one worker");
    workerCount = std::max(workerCount, 1);
    m_workerCount = workerCount;
    m_workers.reserve(static_cast<std::size_t>(workerCount));
    for (int i = 0; i < workerCount; ++i)
        m_workers.emplace_back([this] { WorkerLoop(); });
}

ThreadPool::~ThreadPool() {
    Shutdown();
}

bool ThreadPool::QueueUserWorkItem(std::function<void()> work) {
    if (!work)
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
    return true;
}

void ThreadPool::Shutdown() {
    // Serialises concurrent shutdowns: the second one waits for the joins.
    std::lock_guard joinLock(m_joinMutex);
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_queue);
    }
    m_wake.notify_all();
    for (auto& w : m_workers) {
        assert(w.get_id() != std::this_thread::get_id() && "ThreadPool::Shutdown called from its own worker");
        if (w.joinable())
            w.join();
    }
    m_workers.clear();
    // `dropped` goes out of scope here, outside the lock: destroying a
    // callable may run arbitrary destructors of what it captured.
}

std::size_t ThreadPool::PendingCount() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

bool ThreadPool::IsShutDown() const {
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void ThreadPool::WorkerLoop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            work();
        } catch (const std::exception& e) {
            Log::Error(std::string("thread pool work item failed: ") + e.what());
        } catch (...) {
            Log::Error("thread pool work item failed with an unknown exception");
        }
        // What a work item makes is for the main thread: let an idle frame
        // loop see it (a result posted to it, a flag it polls).
        FrameWake::Post();
    }
}

} // namespace engine
