#pragma once
// QDispatcher: the bridge between worker threads and the main thread. Any
// thread may post an action with RunOnMainThread; the dispatcher runs the
// posted actions on the main thread at its next frame step, in posting
// order. RunAsync hands work to the thread pool; RunAfter (main thread only)
// runs an action once a condition holds, asked once per frame.
//
// All state is static; one component (on a kept node "QDispatcher", made by
// Initialize() before the first screen) gives it its frame step. One lock
// guards the backlog, and an atomic flag says whether anything was posted,
// so a frame with nothing posted costs one acquire load.
//
// Failures: an action that throws ends its batch for this frame (logged;
// the run-after pass of that frame is skipped); the rest of the batch runs
// first thing at the next frame step, and no action runs twice. A run-after
// entry whose predicate or action throws is removed with an error line.

#include "engine/core/Component.h"

#include <any>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class QDispatcher : public engine::Component {
  public:
    using Action = std::function<void()>;

    struct RunAfterParams {
        std::function<bool()> Predicate;
        Action Exec;
    };

    static void Initialize();
    static QDispatcher* Instance() { return _instance.Get(); }

    static void RunOnMainThread(Action action);
    static void RunAsync(Action action);
    static void RunAsync(std::function<void(std::any)> action, std::any state);
    static void RunAfter(std::function<bool()> predicate, Action action);

    // The frame step (public for tests that drive it by hand).
    static void Step();
    static std::size_t PendingRunAfterCount() { return _raactions.size(); }

  private:
    void OnUpdate() override { Step(); }
    static bool RunBatch();

    // What posting threads write (the lock, the backlog, the flag) and what
    // only the main thread touches each start on a cache line of their own,
    // so that a post does not evict the running batch's state and the
    // frame step's read of the flag does not bounce the lock's line.
    static constexpr std::size_t kCacheLine = 64;

    static inline engine::Ref<QDispatcher> _instance;
    static inline bool _everInitialized = false;
    alignas(kCacheLine) static inline std::atomic<bool> _queued{false};
    alignas(kCacheLine) static inline std::vector<Action> _backlog = [] {
        std::vector<Action> v;
        v.reserve(32);
        return v;
    }();
    alignas(kCacheLine) static inline std::vector<Action> _actions = [] {
        std::vector<Action> v;
        v.reserve(32);
        return v;
    }();
    alignas(kCacheLine) static inline std::size_t _actionsNext = 0; // first action of _actions not yet run
    alignas(kCacheLine) static inline std::vector<RunAfterParams> _raactions = [] {
        std::vector<RunAfterParams> v;
        v.reserve(32);
        return v;
    }();
    alignas(kCacheLine) static inline std::mutex _lock;
};
