#pragma once

// WorkerPool: the content server's task queue under httplib. Each connection gets a worker
// of its own while fewer than `maxWorkers` run, so that clients that are slow to send their
// request keep nobody else waiting; beyond that, connections wait their turn. A worker idle
// for `idleSeconds` ends. Shutdown runs the connections already queued, then joins every
// worker.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace contentserver {

class WorkerPool final : public httplib::TaskQueue {
  public:
    explicit WorkerPool(std::size_t maxWorkers, std::chrono::seconds idleSeconds = std::chrono::seconds(30));
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

  private:
    void Work(std::list<std::thread>::iterator self);
    // Joins the workers that ended; with the lock held.
    void JoinEnded(std::unique_lock<std::mutex>& lock);

    const std::size_t maxWorkers;
    const std::chrono::seconds idleSeconds;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::list<std::thread> workers;
    std::vector<std::list<std::thread>::iterator> ended;
    std::size_t idle = 0;
    bool stopping = false;
};

} // namespace contentserver
