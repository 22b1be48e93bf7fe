// HttpService on the browser's Fetch API: each transfer is one fetch() run
// by WebFetch.js, which hands the answer's head and body pieces to this file
// on the page's main thread as they arrive. The contract is HttpService.h's
// and HttpRequest.h's: the state the app reads changes only in OnFrameBegin,
// bodies go to memory, to a file of the data folder (resumes included) or
// to a decoded texture, and results, errors and progress read as on the
// desktop.
//
// What the browser decides for us: redirects are followed by fetch (its own
// limit, not kMaxRedirects), only http and https are fetched (other schemes
// are refused here first, as the desktop client does), the User-Agent is the
// browser's, and a header that repeats reads as one value joined by ", ".
// Cross-origin content needs the server's CORS headers, and a response
// header is visible only when the server exposes it.
//
// What a body becomes and how a transfer's end reads are HttpTransfer.cpp's,
// shared with the desktop; this file only feeds it what fetch brings.

#include "engine/net/HttpService.h"

#include "engine/core/FrameWake.h"
#include "engine/core/Runtime.h"
#include "engine/net/HttpTransfer.h"
#include "engine/net/web/WebFetch.h"
#include "engine/sys/ThreadPool.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>
#include <memory>
#include <unordered_map>

namespace engine {

using detail::HttpTransfer;

namespace {

std::atomic<bool> g_stopped{false};

// What the browser hands over per transfer, keyed by the id JS knows.
std::unordered_map<int, std::shared_ptr<HttpTransfer>>& Running() {
    static std::unordered_map<int, std::shared_ptr<HttpTransfer>> running;
    return running;
}
int g_nextId = 1;

int IdOf(const HttpTransfer& t) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(t.easy));
}

detail::HttpHeaders ParseHeaderLines(std::string_view text) {
    detail::HttpHeaders out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            out.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::string SchemeOf(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return {};
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

// Ends a transfer on the C++ side. `connectionError`: the browser's text of
// a failed transfer, empty when the body arrived whole.
void EndTransfer(int id, bool aborted, const std::string& connectionError) {
    auto it = Running().find(id);
    if (it == Running().end())
        return;
    std::shared_ptr<HttpTransfer> keep = std::move(it->second);
    Running().erase(it);
    HttpTransfer& t = *keep;

    detail::HttpOutcome o;
    o.responseCode = t.headCode;
    o.headers = t.headers;
    if (detail::Conclude(t, o, aborted, connectionError)) {
        detail::Publish(t, std::move(o));
        return;
    }
    // A picture is decoded off the main thread where the page has threads.
    if (emscripten_has_threading_support()) {
        struct Job {
            std::shared_ptr<HttpTransfer> transfer;
            detail::HttpOutcome outcome;
            std::vector<std::uint8_t> bytes;
        };
        auto job = std::make_shared<Job>(Job{keep, std::move(o), std::move(t.buffer)});
        t.buffer = {};
        auto decode = [job] {
            detail::DecodeTexture(job->outcome, job->bytes, job->transfer->decodeOptions, job->transfer->url);
            job->bytes = {};
            detail::Publish(*job->transfer, std::move(job->outcome));
        };
        if (!ThreadPool::Default().QueueUserWorkItem(decode))
            decode(); // the pool is shut down: decode here rather than never finish
        return;
    }
    detail::DecodeTexture(o, t.buffer, t.decodeOptions, t.url);
    t.buffer = {};
    detail::Publish(t, std::move(o));
}

} // namespace

bool HttpService::IsRunning() {
    return !g_stopped.load();
}

HttpService::HttpService() = default;

HttpService::~HttpService() {
    g_stopped.store(true);
    for (auto& [id, t] : Running())
        bc_fetch_abort(id);
    Running().clear();
    if (Runtime::Exists())
        Runtime::Get().RemoveFrameService(this);
}

void HttpService::Wake() {
    FrameWake::Post();
}

void HttpService::Submit(const std::shared_ptr<HttpTransfer>& transfer) {
    RegisterWithRuntime();
    m_active.push_back(transfer);
    Start(transfer);
}

void HttpService::RequestAbort(const std::shared_ptr<HttpTransfer>& transfer) {
    const int id = IdOf(*transfer);
    if (!Running().count(id))
        return; // over already; its end is published at the next frame
    bc_fetch_abort(id);
    EndTransfer(id, true, {});
}

void HttpService::Run() {}

void HttpService::Start(const std::shared_ptr<HttpTransfer>& transfer) {
    HttpTransfer& t = *transfer;
    const int id = g_nextId++;
    t.easy = reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
    Running().emplace(id, transfer);
    if (const std::string scheme = SchemeOf(t.url); scheme != "http" && scheme != "https") {
        EndTransfer(id, false, "Protocol \"" + scheme + "\" not supported");
        return;
    }
    std::string headers;
    for (const auto& h : t.requestHeaders) {
        if (!headers.empty())
            headers += '\n';
        headers += h;
    }
    const bool wantBody = t.method == eHttpMethod::Get;
    bc_fetch_start(id, wantBody ? "GET" : "HEAD", t.url.c_str(), headers.c_str(), t.timeoutSeconds * 1000.0,
                   t.stallTimeoutSeconds * 1000.0, wantBody ? 1 : 0);
}

void HttpService::Finish(HttpTransfer& t, int, bool aborted) {
    EndTransfer(IdOf(t), aborted, {});
}

} // namespace engine

using engine::detail::HttpTransfer;

extern "C" {

EMSCRIPTEN_KEEPALIVE void bc_fetch_on_head(int id, int status, const char* statusLine, const char* headers,
                                           double expected) {
    auto it = engine::Running().find(id);
    if (it == engine::Running().end())
        return;
    HttpTransfer& t = *it->second;
    t.headCode = status;
    t.statusLine = statusLine;
    t.headers = engine::ParseHeaderLines(headers);
    std::lock_guard lock(t.mutex);
    t.expected = expected >= 0 ? static_cast<std::int64_t>(expected) : -1;
}

EMSCRIPTEN_KEEPALIVE int bc_fetch_on_chunk(int id, const std::uint8_t* data, int length) {
    auto it = engine::Running().find(id);
    if (it == engine::Running().end())
        return 0;
    HttpTransfer& t = *it->second;
    const auto len = static_cast<std::size_t>(length);
    if (!engine::detail::TakeBodyPiece(t, data, len, t.headCode, t.expected)) {
        engine::EndTransfer(id, false, {});
        return 0;
    }
    {
        std::lock_guard lock(t.mutex);
        if (!t.headReceived) {
            t.headReceived = true;
            t.headHeaders = t.headers;
        }
        t.received += len;
    }
    engine::FrameWake::Post();
    return 1;
}

EMSCRIPTEN_KEEPALIVE void bc_fetch_on_end(int id, int kind, const char* error) {
    engine::EndTransfer(id, false,
                        kind == 0 ? std::string() : std::string(error && *error ? error : "Failed"));
}
}
