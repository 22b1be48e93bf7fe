#pragma once
// Frame tasks: C++20 coroutines stepped by the frame loop.
//
// A Task is created suspended and owns its coroutine frame until it is
// started; it can sit unstarted in a field and be started later, once.
// Component::StartTask runs it at once up to its first wait, in the caller's
// frame, and returns a TaskHandle. From then on the scheduler owns it: each
// frame, in the task phase, tasks whose wait is over resume in start order.
//
// Waits:
//   co_await NextFrame();            resumes in the next frame's task phase
//   co_await WaitForSeconds(s);      resumes in the first later frame whose
//                                    frame clock is at least now + s
//   co_await WaitUntil(predicate);   resumes in the first task phase in which
//                                    the predicate holds (not suspended if it
//                                    holds already); HTTP requests use this.
//                                    An idle loop does not ask it: it must
//                                    turn true through something that runs a
//                                    frame (an event, a wake from another
//                                    thread, another task, a timer)
//   co_await handle;                 another task: resumes in the same frame
//                                    in which that task finishes or stops
//   co_await SomeTask();             starts it on the same owner and waits
//                                    for it as above
//   co_yield value;                  hands a value out (TaskHandle::LastYielded)
//                                    and waits for the next frame
//
// Lambdas: a lambda coroutine's captures live in the closure object, not
// in the coroutine frame, so `StartTask([&]() -> Task {...}())` reads a dead
// closure after its first wait. Wrap such lambdas in TaskFrom(lambda), which
// keeps the closure alive in a frame of its own, or use member functions.
//
// g++ 12: a capturing lambda written inside a co_await expression is
// destroyed twice (a double free for a captured string or shared_ptr). So a
// task that takes such a lambda is named in a statement of its own first,
// and then awaited; call sites that do so point here.
//     auto probe = CheckSomething([state](bool ok) { ... });
//     co_await StartTask(std::move(probe));
//
// A task ends with the component that started it; stopping a task destroys
// its coroutine frame without resuming it (a task stopped while it runs is
// destroyed at its next suspension). A task never awaited still frees what
// it captured.

#include "engine/core/Coroutine.h"
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

class Component;
class TaskScheduler;
class Task;

namespace detail {

struct TaskState;

struct TaskWait {
    enum class eKind { None, NextFrame, Seconds, Until, Task };
    eKind kind = eKind::None;
    std::uint64_t frame = 0;
    double until = 0.0;
    std::function<bool()> predicate;
    std::shared_ptr<TaskState> other;
};

struct TaskState {
    std::coroutine_handle<> handle;
    TaskScheduler* scheduler = nullptr;
    const Component* owner = nullptr;
    std::uint64_t sequence = 0;
    bool finished = false; // ran to its end
    bool stopped = false;  // stopped (or its owner went) before its end
    bool running = false;  // inside resume() right now
    bool stopRequested = false;
    bool reachedEnd = false; // set by final_suspend, read after resume()
    TaskWait wait;
    std::any lastYielded;

    bool IsDone() const { return finished || stopped; }
};

} // namespace detail

// A started task. Copies share the same task.
class TaskHandle {
  public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<detail::TaskState> state) : m_state(std::move(state)) {}

    bool IsValid() const { return m_state != nullptr; }
    // Finished, or stopped before its end.
    bool IsDone() const { return !m_state || m_state->IsDone(); }
    bool WasStopped() const { return m_state && m_state->stopped; }
    // The last value the task handed out with co_yield; empty if none.
    const std::any& LastYielded() const;
    void Stop();

    struct Awaiter {
        std::shared_ptr<detail::TaskState> other;
        bool await_ready() const noexcept { return !other || other->IsDone(); }
        template <class P> void await_suspend(std::coroutine_handle<P> h) { Suspend(h.promise().state); }
        void await_resume() const noexcept {}
        void Suspend(detail::TaskState* self);
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

    const std::shared_ptr<detail::TaskState>& State() const { return m_state; }

  private:
    std::shared_ptr<detail::TaskState> m_state;
};

class Task {
  public:
    struct promise_type {
        detail::TaskState* state = nullptr;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                if (h.promise().state)
                    h.promise().state->reachedEnd = true;
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        struct YieldAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> h);
            void await_resume() noexcept {}
        };
        template <class T> YieldAwaiter yield_value(T&& value) {
            if (state)
                state->lastYielded = std::any(std::forward<T>(value));
            return {};
        }
    };

    Task() = default;
    Task(Task&& other) noexcept : m_handle(other.m_handle) { other.m_handle = {}; }
    Task& operator=(Task&& other) noexcept;
    ~Task();

    // True while this object still holds an unstarted coroutine.
    bool IsValid() const { return static_cast<bool>(m_handle); }

    // co_await on an unstarted task starts it on the awaiting task's owner
    // and waits until it finishes.
    struct Awaiter;
    Awaiter operator co_await() &&;

  private:
    friend class TaskScheduler;
    explicit Task(std::coroutine_handle<promise_type> h) : m_handle(h) {}
    std::coroutine_handle<promise_type> Release() {
        auto h = m_handle;
        m_handle = {};
        return h;
    }
    std::coroutine_handle<promise_type> m_handle;
};

struct Task::Awaiter {
    Task task;
    bool await_ready() const noexcept { return !task.IsValid(); }
    bool await_suspend(std::coroutine_handle<promise_type> h);
    void await_resume() const noexcept {}
};

inline Task::Awaiter Task::operator co_await() && {
    return Awaiter{std::move(*this)};
}

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> h);
    void await_resume() const noexcept {}
};

struct WaitForSeconds {
    explicit WaitForSeconds(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> h);
    void await_resume() const noexcept {}
};

struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    void await_suspend(std::coroutine_handle<Task::promise_type> h);
    void await_resume() const noexcept {}
};

// A task that owns `f` (a lambda returning Task) and runs f() to its end.
template <class F> Task TaskFrom(F f) {
    co_await f();
}

// Owns the started tasks and steps them. The runtime has one; it tells it the
// frame and the frame clock at the start of every frame.
class TaskScheduler {
  public:
    TaskScheduler() = default;
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    void BeginFrame(std::uint64_t frame, double time) {
        m_frame = frame;
        m_time = time;
    }
    std::uint64_t Frame() const { return m_frame; }
    double Time() const { return m_time; }

    // Runs the task at once up to its first wait. `owner` may be null.
    TaskHandle Start(Task task, const Component* owner);
    // Resumes, in start order, every task whose wait is over.
    void RunReadyTasks();
    void Stop(const std::shared_ptr<detail::TaskState>& state);
    void StopOwnedBy(const Component* owner);
    void StopAll();
    std::size_t RunningCount() const;

    // Resumes so far (a first run counts), for telling whether a frame did anything.
    std::uint64_t ResumeCount() const { return m_resumes; }
    // When the next task wants to run: in the next frame (NextFrame, a
    // yield), or from a frame clock time (WaitForSeconds). Tasks that wait
    // for a predicate or another task are left out: what they wait for runs
    // a frame of its own.
    struct Due {
        bool nextFrame = false;
        std::optional<double> at;
    };
    Due NextDue() const;

  private:
    bool IsReady(const detail::TaskState& state) const;
    void Resume(const std::shared_ptr<detail::TaskState>& state);
    void Finish(const std::shared_ptr<detail::TaskState>& state);

    std::vector<std::shared_ptr<detail::TaskState>> m_tasks; // start order
    std::uint64_t m_frame = 0;
    double m_time = 0.0;
    std::uint64_t m_nextSequence = 1;
    std::uint64_t m_resumes = 0;
};

} // namespace engine
