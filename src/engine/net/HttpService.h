#pragma once
// HttpService: the one network thread of the process and the libcurl multi
// handle it drives. Started on the first HttpRequest::Send(), stopped at
// exit (in-flight transfers are abandoned then).
//
// Transfers run on the network thread: connecting, reading, writing a body
// to its file, decoding an image. What they produce is handed over under a
// lock and published on the main thread in OnFrameBegin, which the runtime
// calls at the start of every frame: an HttpRequest's state (done, progress,
// result, headers, body) changes only there, never in the middle of a frame.
// The network thread wakes an idle frame loop (FrameWake) when a transfer
// ends, and now and then while its progress moves.
// Send() registers the service with the current Runtime; a program without
// a Runtime calls OnFrameBegin() itself.
//
// All members are for the main thread.

#include "engine/core/FrameService.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

namespace detail {
struct HttpTransfer;
}

class HttpService final : public IFrameService {
  public:
    static HttpService& Instance();
    // False once the service has been stopped at exit.
    static bool IsRunning();

    void OnFrameBegin() override;

    // Requests sent and not yet published as done.
    std::size_t ActiveCount() const { return m_active.size(); }
    // Of those, the ones the network thread has finished: they turn done at
    // the next OnFrameBegin.
    std::size_t FinishedAwaitingFrame() const;

    // Used by HttpRequest.
    void Submit(const std::shared_ptr<detail::HttpTransfer>& transfer);
    void RequestAbort(const std::shared_ptr<detail::HttpTransfer>& transfer);
    // Completes a request that was never sent as aborted, at the next frame.
    void CompleteUnsent(const std::shared_ptr<detail::HttpTransfer>& transfer);

    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

  private:
    HttpService();
    ~HttpService() override;

    void RegisterWithRuntime();
    void Wake();

    // Network thread.
    void Run();
    void Start(const std::shared_ptr<detail::HttpTransfer>& transfer);
    // Starts it, or queues it behind its server's limit.
    void StartOrQueue(const std::shared_ptr<detail::HttpTransfer>& transfer);
    // Ends a queued transfer that was aborted before it ran; false when
    // it is not queued.
    bool AbortQueued(const std::shared_ptr<detail::HttpTransfer>& transfer);
    void Finish(detail::HttpTransfer& transfer, int curlCode, bool aborted);

    void* m_multi = nullptr; // CURLM*
    std::thread m_thread;

    std::mutex m_queueMutex;
    bool m_stop = false;
    std::vector<std::shared_ptr<detail::HttpTransfer>> m_incoming;
    std::vector<std::shared_ptr<detail::HttpTransfer>> m_aborts;

    // Network thread: transfers added to the multi handle.
    std::unordered_map<detail::HttpTransfer*, std::shared_ptr<detail::HttpTransfer>> m_running;
    // Network thread: transfers held back by their server's limit, and how
    // many limited ones run per server.
    std::unordered_map<std::string, std::deque<std::shared_ptr<detail::HttpTransfer>>> m_queued;
    std::unordered_map<std::string, int> m_slotsTaken;

    // Main thread: sent and not yet published as done.
    std::vector<std::shared_ptr<detail::HttpTransfer>> m_active;
};

} // namespace engine
