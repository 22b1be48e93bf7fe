/*
 * Drives coroutines as frame tasks on one thread of control. Each started task has a shared
 * TaskState: awaiters write into it what the coroutine waits for, and the scheduler reads it to
 * decide when to resume. Start runs a task at once up to its first suspension; after that
 * RunReadyTasks resumes it once its wait is over. Ending or stopping a task destroys its coroutine
 * frame, while handles and waiters can still hold the state.
 */
#include "engine/core/Task.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cassert>
#include <exception>

namespace engine {

const std::any& TaskHandle::LastYielded() const {
    static const std::any empty;
    return m_state ? m_state->lastYielded : empty;
}

void TaskHandle::Stop() {
    if (m_state && m_state->scheduler)
        m_state->scheduler->Stop(m_state);
}

void TaskHandle::Awaiter::Suspend(detail::TaskState* self) {
    assert(self && "co_await on a TaskHandle outside a started engine::Task");
    self->wait = {};
    self->wait.kind = detail::TaskWait::eKind::Task;
    self->wait.other = other;
}

// The child starts under the parent's owner, so StopOwnedBy ends both together. Returning false
// resumes the parent without suspending it.
bool Task::Awaiter::await_suspend(std::coroutine_handle<promise_type> h) {
    detail::TaskState* self = h.promise().state;
    assert(self && "co_await on a Task outside a started engine::Task");
    TaskHandle child = self->scheduler->Start(std::move(task), self->owner);
    if (child.IsDone())
        return false; // finished during its first run: carry on at once
    self->wait = {};
    self->wait.kind = detail::TaskWait::eKind::Task;
    self->wait.other = child.State();
    return true;
}

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        if (m_handle)
            m_handle.destroy();
        m_handle = other.m_handle;
        other.m_handle = {};
    }
    return *this;
}

Task::~Task() {
    if (m_handle)
        m_handle.destroy();
}

// The exception is logged and goes no further, so it never reaches the code that resumed the task;
// the coroutine then moves on to its final suspend point.
void Task::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Frame task ended by an exception: ") + e.what());
    } catch (...) {
        Log::Error("Frame task ended by an unknown exception");
    }
}

void Task::promise_type::YieldAwaiter::await_suspend(std::coroutine_handle<promise_type> h) {
    auto* st = h.promise().state;
    st->wait = {};
    st->wait.kind = detail::TaskWait::eKind::NextFrame;
    st->wait.frame = st->scheduler->Frame();
}

void NextFrame::await_suspend(std::coroutine_handle<Task::promise_type> h) {
    auto* st = h.promise().state;
    assert(st && "co_await NextFrame() outside a started engine::Task");
    st->wait = {};
    st->wait.kind = detail::TaskWait::eKind::NextFrame;
    st->wait.frame = st->scheduler->Frame();
}

void WaitForSeconds::await_suspend(std::coroutine_handle<Task::promise_type> h) {
    auto* st = h.promise().state;
    assert(st && "co_await WaitForSeconds() outside a started engine::Task");
    st->wait = {};
    st->wait.kind = detail::TaskWait::eKind::Seconds;
    st->wait.frame = st->scheduler->Frame();
    // Counted from the frame clock: 0.5 seconds asked at time 2.0 gives 2.5, so a frame at 2.49
    // still waits and one at 2.51 resumes.
    st->wait.until = st->scheduler->Time() + seconds;
}

void WaitUntil::await_suspend(std::coroutine_handle<Task::promise_type> h) {
    auto* st = h.promise().state;
    assert(st && "co_await WaitUntil() outside a started engine::Task");
    st->wait = {};
    st->wait.kind = detail::TaskWait::eKind::Until;
    st->wait.predicate = std::move(predicate);
}

TaskScheduler::~TaskScheduler() {
    StopAll();
}

TaskHandle TaskScheduler::Start(Task task, const Component* owner) {
    assert(task.IsValid() && "StartTask on an empty Task: a Task can be started only once");
    auto handle = task.Release();
    auto state = std::make_shared<detail::TaskState>();
    state->handle = handle;
    state->scheduler = this;
    state->owner = owner;
    state->sequence = m_nextSequence++;
    // Must be set before the first resume, because the awaiters reach the scheduler through this
    // pointer.
    handle.promise().state = state.get();
    m_tasks.push_back(state);
    Resume(state);
    return TaskHandle(state);
}

bool TaskScheduler::IsReady(const detail::TaskState& st) const {
    using K = detail::TaskWait::eKind;
    switch (st.wait.kind) {
    case K::None:
        return true;
    case K::NextFrame:
        return m_frame > st.wait.frame;
    case K::Seconds:
        // The frame test makes even a wait of zero seconds last until a later frame.
        return m_frame > st.wait.frame && m_time >= st.wait.until;
    case K::Until:
        return st.wait.predicate && st.wait.predicate();
    case K::Task:
        return !st.wait.other || st.wait.other->IsDone();
    }
    return false;
}

void TaskScheduler::Resume(const std::shared_ptr<detail::TaskState>& state) {
    if (state->IsDone() || state->running)
        return;
    // Cleared first, so that whatever wait is found after the resume was set by this run.
    state->wait = {};
    state->running = true;
    ++m_resumes;
    state->handle.resume();
    state->running = false;
    // Reaching the end wins over a stop requested during the same run, so the task's waiters still
    // resume here.
    if (state->reachedEnd) {
        Finish(state);
    } else if (state->stopRequested) {
        Stop(state);
    }
}

void TaskScheduler::Finish(const std::shared_ptr<detail::TaskState>& state) {
    state->finished = true;
    state->handle.destroy();
    state->handle = {};
    // Waiters resume in this same frame, in their start order.
    std::vector<std::shared_ptr<detail::TaskState>> waiters;
    // Waiters are gathered before any is resumed, since a resumed task may start others and grow
    // m_tasks.
    for (auto& t : m_tasks) {
        if (!t->IsDone() && !t->running && t->wait.kind == detail::TaskWait::eKind::Task &&
            t->wait.other == state)
            waiters.push_back(t);
    }
    for (auto& w : waiters)
        Resume(w);
}

void TaskScheduler::RunReadyTasks() {
    // The copy keeps the loop valid when a task starts others; those have already had their first
    // run. Readiness is tested at each task's turn, so it sees what earlier tasks changed.
    auto snapshot = m_tasks;
    for (auto& st : snapshot) {
        if (!st->IsDone() && !st->running && IsReady(*st))
            Resume(st);
    }
    std::erase_if(m_tasks, [](const auto& st) { return st->IsDone(); });
}

void TaskScheduler::Stop(const std::shared_ptr<detail::TaskState>& state) {
    if (!state || state->IsDone())
        return;
    // A running coroutine can't be destroyed, so the stop is only noted and Resume carries it out
    // once the coroutine suspends.
    if (state->running) {
        state->stopRequested = true;
        return;
    }
    state->stopped = true;
    if (state->handle) {
        auto h = state->handle;
        // Emptied before destroy(), which runs the destructors of the coroutine's locals; if one
        // calls back into Stop, it finds no handle to destroy twice.
        state->handle = {};
        h.destroy();
    }
}

void TaskScheduler::StopOwnedBy(const Component* owner) {
    auto snapshot = m_tasks;
    for (auto& st : snapshot)
        if (st->owner == owner)
            Stop(st);
}

void TaskScheduler::StopAll() {
    auto snapshot = m_tasks;
    for (auto& st : snapshot)
        Stop(st);
    m_tasks.clear();
}

TaskScheduler::Due TaskScheduler::NextDue() const {
    using K = detail::TaskWait::eKind;
    Due due;
    for (const auto& st : m_tasks) {
        if (st->IsDone())
            continue;
        switch (st->wait.kind) {
        case K::None:
        case K::NextFrame:
            due.nextFrame = true;
            break;
        case K::Seconds:
            due.at = due.at ? std::min(*due.at, st->wait.until) : st->wait.until;
            break;
        // These waits ask for no frame of their own: they are tested again in whichever frame runs
        // next.
        case K::Until:
        case K::Task:
            break;
        }
    }
    return due;
}

std::size_t TaskScheduler::RunningCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_tasks.begin(), m_tasks.end(), [](const auto& st) { return !st->IsDone(); }));
}

} // namespace engine
