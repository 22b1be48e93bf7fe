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

#include "engine/net/HttpService.h"

#include "engine/core/FrameWake.h"
#include "engine/core/Runtime.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/net/HttpTransfer.h"
#include "engine/net/web/WebFetch.h"
#include "engine/sys/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace engine {

using detail::HttpTransfer;

namespace {

std::atomic<bool> g_stopped{false};

constexpr std::size_t kMaxReserve = 64 << 20;

// What the browser hands over per transfer, keyed by the id JS knows.
std::unordered_map<int, std::shared_ptr<HttpTransfer>>& Running() {
    static std::unordered_map<int, std::shared_ptr<HttpTransfer>> running;
    return running;
}
int g_nextId = 1;

int IdOf(const HttpTransfer& t) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(t.easy));
}

const std::string* HeaderValue(const detail::HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return &value;
    return nullptr;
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

// Opens the body file: replaced, or, for a resume answered with the range
// asked for, appended to. The same rules as the desktop client's.
bool OpenFile(HttpTransfer& t) {
    const std::string local = Files::ToLocalPath(t.filePath);
    t.fileOpened = true;
    bool append = false;
    if (t.appendAt && t.headCode == 206) {
        const std::string* range = HeaderValue(t.headers, "Content-Range");
        const std::string from = "bytes " + std::to_string(*t.appendAt) + "-";
        if (!range || range->rfind(from, 0) != 0) {
            t.writeError = "The answer is not the rest of " + local +
                           " (Content-Range: " + (range ? *range : std::string("none")) + ", expected " +
                           from + "...)";
            return false;
        }
        append = true;
    }
    t.fileFd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
    if (t.fileFd < 0) {
        t.writeErrno = errno;
        t.writeError = "Could not write " + local + ": " + std::strerror(errno);
        return false;
    }
    if (append) {
        struct stat info {};
        if (::fstat(t.fileFd, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != *t.appendAt) {
            t.writeError = "Could not resume " + local + ": it no longer holds the " +
                           std::to_string(*t.appendAt) + " bytes the range continues";
            return false;
        }
    }
    return true;
}

// The outcome of a texture body: decoded, or why not. Any thread.
void DecodeInto(detail::HttpOutcome& o, const std::vector<std::uint8_t>& bytes,
                const ImageDecodeOptions& options, const std::string& url) {
    auto image = ImageCodec::DecodeImage(bytes, options);
    const auto declared = image ? std::nullopt : ImageCodec::ReadSize(bytes);
    const int maxSide = std::min(options.maxSide, ImageCodec::kMaxImageSide);
    if (declared && (declared->width > maxSide || declared->height > maxSide)) {
        o.result = eHttpResult::DataProcessingError;
        o.error = "The image from " + url + " declares " + std::to_string(declared->width) + " x " +
                  std::to_string(declared->height) + " pixels, more than the " + std::to_string(maxSide) +
                  " x " + std::to_string(maxSide) + " allowed";
    } else if (image) {
        auto tex = std::make_shared<Texture>();
        tex->SetPixels(image->width, image->height, std::move(image->rgba));
        o.texture = std::move(tex);
        o.result = eHttpResult::Success;
    } else {
        o.result = eHttpResult::DataProcessingError;
        o.error = "Could not decode the image from " + url + " (" + std::to_string(bytes.size()) +
                  " bytes, not a readable PNG or JPEG)";
    }
}

void Publish(HttpTransfer& t, detail::HttpOutcome o) {
    {
        std::lock_guard lock(t.mutex);
        t.outcome = std::move(o);
        t.finished = true;
    }
    FrameWake::Post(); // published as done at the next frame start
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
    aborted = aborted || t.abortRequested.load();
    const bool transferOk = !aborted && connectionError.empty() && t.writeError.empty();
    if (transferOk && t.headCode < (t.appendAt ? 300 : 400) && t.method == eHttpMethod::Get &&
        t.bodyMode == eHttpBody::File && !t.fileOpened)
        OpenFile(t); // an empty body still makes its (empty) file; HEAD has no body to write
    if (t.fileFd >= 0) {
        if (::close(t.fileFd) != 0 && t.writeError.empty()) {
            t.writeErrno = errno;
            t.writeError = "Could not write " + Files::ToLocalPath(t.filePath) + ": " + std::strerror(errno);
        }
        t.fileFd = -1;
    }

    if (aborted) {
        o.result = eHttpResult::Aborted;
        o.error = "Request aborted";
    } else if (!t.writeError.empty()) {
        o.result = eHttpResult::DataProcessingError;
        o.error = t.writeError;
        o.fileErrno = t.writeErrno;
    } else if (!connectionError.empty()) {
        o.result = eHttpResult::ConnectionError;
        o.error = connectionError;
    } else if (o.responseCode >= 400) {
        o.result = eHttpResult::ProtocolError;
        o.error = t.statusLine.empty() ? "HTTP error " + std::to_string(o.responseCode) : t.statusLine;
    } else if (t.bodyMode == eHttpBody::Texture) {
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
                DecodeInto(job->outcome, job->bytes, job->transfer->decodeOptions, job->transfer->url);
                job->bytes = {};
                Publish(*job->transfer, std::move(job->outcome));
            };
            if (!ThreadPool::Default().QueueUserWorkItem(decode))
                decode(); // the pool is shut down: decode here rather than never finish
            return;
        }
        DecodeInto(o, t.buffer, t.decodeOptions, t.url);
    } else {
        o.result = eHttpResult::Success;
    }
    if (t.bodyMode == eHttpBody::Memory)
        o.body = std::move(t.buffer);
    t.buffer = {};
    Publish(t, std::move(o));
}

} // namespace

HttpService& HttpService::Instance() {
    static HttpService service;
    return service;
}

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

void HttpService::RegisterWithRuntime() {
    if (!Runtime::Exists())
        return;
    Runtime& rt = Runtime::Get();
    rt.RemoveFrameService(this);
    rt.AddFrameService(this);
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

void HttpService::CompleteUnsent(const std::shared_ptr<HttpTransfer>& transfer) {
    RegisterWithRuntime();
    {
        std::lock_guard lock(transfer->mutex);
        transfer->outcome.result = eHttpResult::Aborted;
        transfer->outcome.error = "Request aborted";
        transfer->finished = true;
    }
    m_active.push_back(transfer);
    FrameWake::Post();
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
            p.outcome.headers = t->headHeaders;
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
    switch (t.bodyMode) {
    case engine::eHttpBody::Discard:
        break;
    case engine::eHttpBody::Memory:
    case engine::eHttpBody::Texture:
        if (t.buffer.empty() && t.expected > 0 && static_cast<std::size_t>(t.expected) <= engine::kMaxReserve)
            t.buffer.reserve(static_cast<std::size_t>(t.expected));
        t.buffer.insert(t.buffer.end(), data, data + len);
        break;
    case engine::eHttpBody::File:
        if (t.appendAt && !t.fileOpened && t.headCode >= 300)
            break; // a resume keeps its file from an error answer's body
        if ((!t.fileOpened && !engine::OpenFile(t)) || t.fileFd < 0 ||
            !engine::Files::WriteFully(t.fileFd, data, len)) {
            if (t.writeError.empty()) {
                t.writeErrno = errno;
                t.writeError =
                    "Could not write " + engine::Files::ToLocalPath(t.filePath) + ": " + std::strerror(errno);
            }
            engine::EndTransfer(id, false, {});
            return 0;
        }
        break;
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
