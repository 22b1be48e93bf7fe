#pragma once
// HttpService: the one network thread of the process and the HttpClient it
// runs (libcurl's multi handle, HttpClient.h). Started on the first
// HttpRequest::Send(), stopped at exit (in-flight transfers are abandoned
// then). The network thread loads the network module before its first
// transfer: the main thread never waits for it.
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
#include "engine/net/HttpClient.h"

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace engine {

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
    // Ends the network thread, abandoning what is in flight; main thread, at exit.
    void Stop();

    // Network thread: gets the client (on the desktop, from the network
    // module, which it loads then) and runs it. Without one, every transfer
    // fails with the reason.
    void Run();
    // The page's fetches, which run on its main thread.
    void Start(const std::shared_ptr<detail::HttpTransfer>& transfer);
    void Finish(detail::HttpTransfer& transfer, int code, bool aborted);

    std::thread m_thread;
    detail::HttpQueue m_queue;
    // Set by the network thread under m_queue.mutex once it has a client.
    std::unique_ptr<detail::HttpClient> m_client;

    // Main thread: sent and not yet published as done.
    std::vector<std::shared_ptr<detail::HttpTransfer>> m_active;
};

} // namespace engine
