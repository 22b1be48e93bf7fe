#include "engine/core/FrameWake.h"

#include <atomic>
#include <mutex>

namespace engine {

namespace {

std::atomic<bool> g_pending{false};
// Guards the target, so that it cannot go away while a wake reaches it.
std::mutex g_targetMutex;
IFrameWakeTarget* g_target = nullptr;

} // namespace

void FrameWake::Post() {
    // The data the wake announces was written before this exchange; the loop
    // clears the flag before it reads, so either it reads the data in the
    // frame under way or this wake ends its next wait.
    if (g_pending.exchange(true))
        return;
    std::lock_guard lock(g_targetMutex);
    if (g_target)
        g_target->WakeFromAnyThread();
}

bool FrameWake::Consume() {
    return g_pending.exchange(false);
}

void FrameWake::SetTarget(IFrameWakeTarget* target) {
    std::lock_guard lock(g_targetMutex);
    g_target = target;
}

} // namespace engine
