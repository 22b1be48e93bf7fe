#include "engine/net/HttpService.h"

#include "engine/core/FrameWake.h"
#include "engine/core/Runtime.h"
#include "engine/net/HttpTransfer.h"

#include <atomic>
#include <cstdlib>

namespace engine {

using detail::HttpTransfer;

namespace {

// Kept outside the class so that IsRunning can read it without creating the singleton, and still
// after its destructor has run.
std::atomic<bool> g_stopped{false};

void Complete(HttpTransfer& t, long responseCode, const std::string& connectionError, bool aborted) {
    detail::HttpOutcome o;
    o.responseCode = responseCode;
    if (!detail::Conclude(t, o, aborted, connectionError)) {
        detail::DecodeTexture(o, t.buffer, t.decodeOptions, t.url);
        t.buffer = {};
    }
    o.headers = std::move(t.headers); // after Conclude: a resume's end reads its Content-Range
    detail::Publish(t, std::move(o));
}

const detail::HttpClientHost kHost{
    &detail::TakeBodyPiece,
    &Complete,
    &FrameWake::Post,
    &g_stopped,
};

} // namespace

bool HttpService::IsRunning() {
    return !g_stopped.load();
}

HttpService::HttpService() {
    m_thread = std::thread([this] { Run(); });
}

HttpService::~HttpService() {
    Stop();
    m_client.reset();
    if (Runtime::Exists())
        Runtime::Get().RemoveFrameService(this);
}

void HttpService::Stop() {
    g_stopped.store(true);
    {
        std::lock_guard lock(m_queue.mutex);
        m_queue.stop = true;
    }
    Wake();
    if (m_thread.joinable())
        m_thread.join();
}

void HttpService::Wake() {
    detail::HttpClient* client = nullptr;
    {
        std::lock_guard lock(m_queue.mutex);
        client = m_client.get();
    }
    // Before the client exists the network thread has not looked at the
    // queue yet, and will; without one it waits for the queue to change.
    if (client)
        client->Wake();
    else
        m_queue.changed.notify_one();
}

void HttpService::Submit(const std::shared_ptr<HttpTransfer>& transfer) {
    RegisterWithRuntime();
    m_active.push_back(transfer);
    {
        std::lock_guard lock(m_queue.mutex);
        m_queue.incoming.push_back(transfer);
    }
    Wake();
}

void HttpService::RequestAbort(const std::shared_ptr<HttpTransfer>& transfer) {
    {
        std::lock_guard lock(m_queue.mutex);
        m_queue.aborts.push_back(transfer);
    }
    Wake();
}

// ---- network thread ----

void HttpService::Run() {
    std::string error;
    std::unique_ptr<detail::HttpClient> client = detail::CreateHttpClient(kHost, error);
    if (client) {
        detail::HttpClient* running = client.get();
        {
            std::lock_guard lock(m_queue.mutex);
            m_client = std::move(client);
        }
        // The client's libraries (the TLS library) end themselves at exit,
        // in handlers set up as the client started, after this service's
        // end was: stop the transfers before those run.
        std::atexit([] { Instance().Stop(); });
        running->Run(m_queue);
        return;
    }
    // No client: every transfer fails, and says why, until the stop.
    const std::string why = "The network module cannot be loaded: " + error;
    std::unique_lock lock(m_queue.mutex);
    for (;;) {
        m_queue.changed.wait(lock, [this] { return m_queue.stop || !m_queue.incoming.empty(); });
        std::vector<std::shared_ptr<HttpTransfer>> incoming;
        incoming.swap(m_queue.incoming);
        m_queue.aborts.clear();
        const bool stop = m_queue.stop;
        lock.unlock();
        for (auto& t : incoming) {
            const bool aborted = t->abortRequested.load();
            Complete(*t, 0, aborted ? std::string() : why, aborted);
        }
        if (stop)
            return;
        lock.lock();
    }
}

} // namespace engine
