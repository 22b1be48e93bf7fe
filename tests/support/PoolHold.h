#pragma once
// PoolHold: the default thread pool's workers held busy, so that work a
// test starts waits until the test lets it run; and PoolDrainedWithin, a
// wait until what the pool was given before has finished.

#include "engine/sys/ThreadPool.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// Occupies every worker of the default pool until Release() (or the end of
// its life): work queued meanwhile waits, as if the workers were busy.
class PoolHold {
  public:
    PoolHold() : m_gate(std::make_shared<Gate>()) {}
    ~PoolHold() { Release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    // Returns once every worker runs one of the hold's items: everything
    // queued before has been taken and finished.
    bool HoldWithin(double seconds = 30.0) {
        auto& pool = engine::ThreadPool::Default();
        const int n = pool.WorkerCount();
        for (int i = 0; i < n; ++i)
            pool.QueueUserWorkItem([gate = m_gate] {
                std::unique_lock lock(gate->m);
                ++gate->arrived;
                gate->cv.notify_all();
                gate->cv.wait(lock, [&] { return gate->release; });
            });
        std::unique_lock lock(m_gate->m);
        return m_gate->cv.wait_for(lock, std::chrono::duration<double>(seconds),
                                   [&] { return m_gate->arrived == n; });
    }
    void Release() {
        std::lock_guard lock(m_gate->m);
        m_gate->release = true;
        m_gate->cv.notify_all();
    }

  private:
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        int arrived = 0;
        bool release = false;
    };
    std::shared_ptr<Gate> m_gate;
};

// Returns once every worker of the default pool has finished what it was
// given before.
inline bool PoolDrainedWithin(double seconds = 30.0) {
    PoolHold hold;
    return hold.HoldWithin(seconds);
}
