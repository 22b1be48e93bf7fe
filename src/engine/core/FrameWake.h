#pragma once
// FrameWake: how other threads tell the frame loop that something is waiting
// for the main thread (a transfer's progress or end, a decoded video or
// camera frame, a media message, a posted action). An idle loop sleeps until
// the next input event, its next due timer, or such a wake.
//
// Post() may be called from any thread, as often as data arrives: wakes
// coalesce, so only the first one after the loop last looked reaches the
// backend. The loop calls Consume() at the start of each frame, after it
// has taken the platform's events and before the frame services read what
// the threads handed over; a Post() that comes after Consume() wakes the
// next wait.
//
// The backend that can sleep registers itself as the target (one at a time)
// and is told to end its wait through WakeFromAnyThread(), from the posting
// thread. Without a target (the headless backend) Post() only marks the
// wake, which Consume() reports.

namespace engine {

class IFrameWakeTarget {
  public:
    virtual ~IFrameWakeTarget() = default;
    // Any thread: end the current (or the next) wait for events.
    virtual void WakeFromAnyThread() = 0;
};

class FrameWake {
  public:
    // Any thread.
    static void Post();
    // Main thread, once a frame: whether a wake was posted since the last call.
    static bool Consume();
    // The backend, at its creation and destruction (null). Blocks while a
    // wake is being delivered to the previous target.
    static void SetTarget(IFrameWakeTarget* target);
};

} // namespace engine
