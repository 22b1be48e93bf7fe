#pragma once
// HttpClient: what runs HttpService's transfers on its network thread. The
// desktop's, over libcurl's multi interface (CurlClient.cpp), is built into
// the network module, libbookcompanion-net.so, which the network thread
// loads before its first transfer (SharedModule), so that libcurl and what
// it links (TLS, HTTP/2, IDN, Kerberos, ...) are not loaded at the program's
// start. Tests and tools link it directly (modules/net/NetDirect.cpp); the
// program loads it (NetFromModule.cpp). Internal to engine/net.
//
// The client knows nothing of the main thread: what it needs of the rest of
// engine comes through HttpClientHost, so the module needs nothing of the
// program: it links libcurl, GIO (NetworkWatch.h) and the C++ runtime.

#include "engine/net/HttpTransfer.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine::detail {

// Handed from the main thread to the network thread, under `mutex`.
struct HttpQueue {
    std::mutex mutex;
    bool stop = false;
    std::vector<std::shared_ptr<HttpTransfer>> incoming;
    std::vector<std::shared_ptr<HttpTransfer>> aborts;
    // Notified when the queue changes while there is no client to wake.
    std::condition_variable changed;
};

struct HttpClientHost {
    // TakeBodyPiece (HttpTransfer.h).
    bool (*takeBodyPiece)(HttpTransfer& t, const std::uint8_t* data, std::size_t length, long responseCode,
                          std::int64_t expected);
    // A transfer is over, with the answer's code (0: none) and, when the
    // connection failed, why: its body is concluded and its end published.
    void (*complete)(HttpTransfer& t, long responseCode, const std::string& connectionError, bool aborted);
    // FrameWake::Post.
    void (*wakeFrame)();
    // Set once the service is stopping: queued transfers are then abandoned.
    const std::atomic<bool>* stopped;
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // Network thread: runs the transfers handed over in `queue` until its
    // `stop` is set; abandons (completes as aborted) what is left then.
    virtual void Run(HttpQueue& queue) = 0;
    // Any thread: ends Run's current wait, for a new transfer, an abort or
    // the stop.
    virtual void Wake() = 0;
};

// The client the network thread runs, or null with `error` saying why
// there is none (the module is missing). Network thread.
std::unique_ptr<HttpClient> CreateHttpClient(const HttpClientHost& host, std::string& error);

} // namespace engine::detail

// The network module's entry: a new curl client, or null when libcurl cannot
// start. The caller owns it.
extern "C" engine::detail::HttpClient* bc_net_create_client(const engine::detail::HttpClientHost* host);
