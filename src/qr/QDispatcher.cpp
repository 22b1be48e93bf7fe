#include "qr/QDispatcher.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/sys/ThreadPool.h"

#include <exception>

using engine::Log;

namespace {
std::string What(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown failure";
    }
}
} // namespace

void QDispatcher::Initialize() {
    if (_instance)
        return;
    if (_everInitialized) {
        // A new runtime: what the previous one left behind belongs to objects
        // that are gone.
        std::lock_guard lock(_lock);
        _backlog.clear();
        _actions.clear();
        _actionsNext = 0;
        _raactions.clear();
        _queued.store(false, std::memory_order_release);
    }
    _everInitialized = true;
    engine::Node& node = engine::Runtime::Get().CreateRoot("QDispatcher");
    _instance = &node.AddComponent<QDispatcher>();
    node.KeepAcrossLoads();
}

void QDispatcher::RunOnMainThread(Action action) {
    std::lock_guard lock(_lock);
    _backlog.push_back(std::move(action));
    _queued.store(true, std::memory_order_release);
}

void QDispatcher::RunAsync(Action action) {
    engine::ThreadPool::Default().QueueUserWorkItem(std::move(action));
}

void QDispatcher::RunAsync(std::function<void(std::any)> action, std::any state) {
    engine::ThreadPool::Default().QueueUserWorkItem(
        [action = std::move(action), state = std::move(state)]() mutable { action(std::move(state)); });
}

void QDispatcher::RunAfter(std::function<bool()> predicate, Action action) {
    _raactions.push_back({std::move(predicate), std::move(action)});
}

// Runs _actions from _actionsNext on. Returns false when one failed; the
// ones after it stay for the next step.
bool QDispatcher::RunBatch() {
    while (_actionsNext < _actions.size()) {
        Action& a = _actions[_actionsNext++];
        try {
            if (a)
                a();
        } catch (...) {
            Log::Error("A dispatched action failed: " + What(std::current_exception()));
            return false;
        }
    }
    _actions.clear();
    _actionsNext = 0;
    return true;
}

void QDispatcher::Step() {
    // What a failed batch left over runs first, before anything newer.
    if (!_actions.empty() && !RunBatch())
        return;
    if (_queued.load(std::memory_order_acquire)) {
        {
            std::lock_guard lock(_lock);
            _backlog.swap(_actions);
            _queued.store(false, std::memory_order_relaxed);
        }
        _actionsNext = 0;
        if (!RunBatch())
            return;
    }
    // Run-after pass, newest first; entries added meanwhile wait a frame.
    // The predicate is called through a copy: it may add entries, which can
    // move the list.
    const std::size_t n = _raactions.size();
    for (std::size_t k = n; k-- > 0;) {
        auto erase = [k] { _raactions.erase(_raactions.begin() + static_cast<std::ptrdiff_t>(k)); };
        bool ready = false;
        try {
            auto predicate = _raactions[k].Predicate;
            ready = predicate && predicate();
        } catch (...) {
            Log::Error("A run-after condition failed; its entry was removed: " +
                       What(std::current_exception()));
            erase();
            continue;
        }
        if (!ready)
            continue;
        auto exec = std::move(_raactions[k].Exec);
        erase();
        try {
            if (exec)
                exec();
        } catch (...) {
            Log::Error("A run-after action failed: " + What(std::current_exception()));
        }
    }
}
