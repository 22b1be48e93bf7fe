#include "WorkerPool.h"

#include <utility>

namespace contentserver {

WorkerPool::WorkerPool(std::size_t maxWorkers, std::chrono::seconds idleSeconds)
    : maxWorkers(maxWorkers == 0 ? 1 : maxWorkers), idleSeconds(idleSeconds) {}

WorkerPool::~WorkerPool() {
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> fn) {
    std::unique_lock lock(mutex);
    if (stopping) {
        return;
    }
    JoinEnded(lock);
    jobs.push_back(std::move(fn));
    if (idle >= jobs.size() || workers.size() - ended.size() >= maxWorkers) {
        wake.notify_one();
        return;
    }
    // Nobody free: one more worker, whose iterator it gets once it is in the list.
    workers.emplace_front();
    const auto self = workers.begin();
    *self = std::thread([this, self] { Work(self); });
}

void WorkerPool::shutdown() {
    std::list<std::thread> all;
    {
        std::unique_lock lock(mutex);
        stopping = true;
        wake.notify_all();
        JoinEnded(lock);
        // From now on no worker ends on its own and none is added: they drain the queue
        // and return.
        all.splice(all.begin(), workers);
    }
    for (std::thread& worker : all) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void WorkerPool::JoinEnded(std::unique_lock<std::mutex>&) {
    for (const auto& it : ended) {
        if (it->joinable()) {
            it->join(); // it has left Work already: this returns at once
        }
        workers.erase(it);
    }
    ended.clear();
}

void WorkerPool::Work(std::list<std::thread>::iterator self) {
    std::unique_lock lock(mutex);
    for (;;) {
        ++idle;
        const bool woken = wake.wait_for(lock, idleSeconds, [this] { return stopping || !jobs.empty(); });
        --idle;
        if (jobs.empty()) {
            if (stopping) {
                return; // shutdown joins it
            }
            if (!woken) {
                ended.push_back(self); // the next enqueue joins it
                return;
            }
            continue;
        }
        auto job = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace contentserver
