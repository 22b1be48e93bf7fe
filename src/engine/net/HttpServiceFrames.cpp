// HttpService's main-thread side, the same on the desktop and the page:
// requests are held from Send() until their end is published, and what the
// transfers produced is published at a frame's start.

#include "engine/core/FrameWake.h"
#include "engine/core/Runtime.h"
#include "engine/net/HttpService.h"
#include "engine/net/HttpTransfer.h"

#include <algorithm>

namespace engine {

using detail::HttpTransfer;

HttpService& HttpService::Instance() {
    static HttpService service;
    return service;
}

void HttpService::RegisterWithRuntime() {
    // Runtimes come and go (each test harness has its own) and a dead one
    // cannot be asked whether it knew us: make sure the current one holds
    // this service exactly once.
    if (!Runtime::Exists())
        return;
    Runtime& rt = Runtime::Get();
    rt.RemoveFrameService(this);
    rt.AddFrameService(this);
}

void HttpService::CompleteUnsent(const std::shared_ptr<HttpTransfer>& transfer) {
    RegisterWithRuntime();
    {
        std::lock_guard lock(transfer->mutex);
        transfer->outcome.result = eHttpResult::Aborted;
        transfer->outcome.error = "Request aborted";
        transfer->finished = true;
    }
    m_active.push_back(transfer);
    FrameWake::Post(); // done at the next frame, which an idle loop must run
}

void HttpService::OnFrameBegin() {
    std::erase_if(m_active, [](const std::shared_ptr<HttpTransfer>& t) {
        std::lock_guard lock(t->mutex);
        auto& p = t->published;
        p.received = t->received;
        p.expected = t->expected;
        if (t->headReceived && !p.headReceived) {
            p.headReceived = true;
            p.outcome.responseCode = t->headCode;
            p.outcome.headers = std::move(t->headHeaders);
        }
        if (!t->finished)
            return false;
        p.outcome = std::move(t->outcome);
        p.done = true;
        return true;
    });
}

std::size_t HttpService::FinishedAwaitingFrame() const {
    std::size_t n = 0;
    for (const auto& t : m_active) {
        std::lock_guard lock(t->mutex);
        n += t->finished ? 1 : 0;
    }
    return n;
}

} // namespace engine
