#pragma once
// BackgroundJob: one piece of work run on the default thread pool, whose
// result the main thread takes once it is done. A frame task waits for it
// with `co_await job` (resuming in the first task phase after the work
// ended), then calls Take(). The work owns what it captured; a job nobody
// waits for any more still runs to its end and then frees its result.
//
//   auto job = BackgroundJob<Reading>::Run([path] { return ReadFile(path); });
//   co_await job;
//   Reading r = job.Take();
//
// When the pool refuses work (it is shut down) the work runs at once on the
// calling thread, so a job always ends.

#include "engine/core/Task.h"
#include "engine/sys/ThreadPool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace engine {

template <class T> class BackgroundJob {
  public:
    static BackgroundJob Run(std::function<T()> work) {
        BackgroundJob job;
        auto state = job.m_state;
        auto body = [state, work = std::move(work)] {
            state->value.emplace(work());
            state->done.store(true, std::memory_order_release);
        };
        if (!ThreadPool::Default().QueueUserWorkItem(body))
            body();
        return job;
    }

    bool IsDone() const { return m_state->done.load(std::memory_order_acquire); }
    // The result, once done (moved out: call once).
    T Take() { return std::move(*m_state->value); }

    WaitUntil operator co_await() const {
        return WaitUntil([state = m_state] { return state->done.load(std::memory_order_acquire); });
    }

  private:
    struct State {
        std::atomic<bool> done{false};
        std::optional<T> value;
    };
    BackgroundJob() : m_state(std::make_shared<State>()) {}
    std::shared_ptr<State> m_state;
};

} // namespace engine
