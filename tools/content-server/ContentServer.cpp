#include "ContentServer.h"

#include "ByteRange.h"
#include "ContentType.h"
#include "FaultTable.h"
#include "ServedPath.h"
#include "SocketStream.h"
#include "Validators.h"
#include "WorkerPool.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace contentserver {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
// A worker per connection up to this many at once (slow clients keep nobody else waiting);
// connections beyond it wait for a worker.
constexpr std::size_t kMaxWorkerThreads = 512;
// A connection that sends nothing is closed after this long.
constexpr time_t kIdleConnectionSeconds = 2;
// Once a request has begun to arrive, its head must be complete within this long, however
// slowly it trickles in; then the connection is closed.
constexpr std::chrono::seconds kRequestHeadTimeout{3};
constexpr int kListenBacklog = 512;

// An open file, closed when the last answer reading it is gone.
class OpenFile {
  public:
    explicit OpenFile(int fd) : fd(fd) {}
    ~OpenFile() { ::close(fd); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    bool ReadAt(std::uint64_t offset, char* buffer, std::size_t length) const {
        while (length > 0) {
            const ssize_t got = ::pread(fd, buffer, length, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                // An error, or the file shrank while it was being sent.
                return false;
            }
            buffer += got;
            length -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    }

  private:
    int fd;
};

// The bytes of an answer: a slice of an open file, or a short text.
struct Body {
    std::uint64_t size = 0;
    std::function<bool(std::uint64_t offset, char* buffer, std::size_t length)> read;

    static Body Text(std::string text) {
        auto shared = std::make_shared<const std::string>(std::move(text));
        return {shared->size(), [shared](std::uint64_t offset, char* buffer, std::size_t length) {
                    std::memcpy(buffer, shared->data() + offset, length);
                    return true;
                }};
    }

    static Body FileSlice(std::shared_ptr<const OpenFile> file, std::uint64_t first, std::uint64_t length) {
        return {length, [file = std::move(file), first](std::uint64_t offset, char* buffer, std::size_t n) {
                    return file->ReadAt(first + offset, buffer, n);
                }};
    }
};

struct Answer {
    int status = 200;
    bool noBody = false; // a 304: headers only
    std::string contentType = "text/plain; charset=utf-8";
    httplib::Headers headers;
    Body body;
};

Answer TextAnswer(int status, std::string text) {
    Answer answer;
    answer.status = status;
    answer.body = Body::Text(std::move(text) + "\n");
    return answer;
}

// The body bytes the current worker thread has sent for the request it is answering, read
// by the request's log line. httplib runs a request's handler, its content provider and
// its logger on the same worker thread, one after the other.
struct BodyTrace {
    bool active = false;
    std::uint64_t bytes = 0;
};
thread_local BodyTrace currentBody;

// Control characters and bytes beyond ASCII in a logged path are written as %XX, so that a
// request cannot forge or split log lines.
std::string EscapeForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7e || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// httplib's server on the content server's own socket layer, which can answer a request
// itself: one whose fault cuts the head short.
class FaultServer final : public httplib::Server {
  public:
    // `cutsHead(path)` says whether the request for that decoded path gets a cut head;
    // `onCutHead(path)` is told when one was sent.
    FaultServer(std::function<bool(const std::string&)> cutsHead,
                std::function<void(const std::string&)> onCutHead)
        : cutsHead(std::move(cutsHead)), onCutHead(std::move(onCutHead)) {}

    // Lets this many connections wait to be accepted (httplib listens with a backlog of 5,
    // which drops a burst of clients' first packets).
    void WidenBacklog(int connections) { ::listen(svr_sock_, connections); }

  private:
    // One request per connection (the server never keeps a connection alive).
    bool process_and_close_socket(socket_t sock) override {
        using std::chrono::milliseconds;
        bool answered = false;
        const bool readable = WaitReadable(sock, std::chrono::seconds(keep_alive_timeout_sec_),
                                           [this] { return svr_sock_ != INVALID_SOCKET; });
        if (readable) {
            const auto headDeadline = std::chrono::steady_clock::now() + kRequestHeadTimeout;
            const auto readTimeout = std::min<milliseconds>(
                milliseconds(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000), kRequestHeadTimeout);
            const auto path = PeekRequestPath(sock, readTimeout);
            if (path && cutsHead(*path)) {
                DiscardRequestHead(sock, readTimeout);
                static constexpr std::string_view head =
                    "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Len";
                [[maybe_unused]] const ssize_t sent = ::send(sock, head.data(), head.size(), MSG_NOSIGNAL);
                onCutHead(*path);
                answered = true;
            } else {
                SocketStream stream(sock, readTimeout,
                                    milliseconds(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000),
                                    headDeadline);
                bool closed = false;
                answered = process_request(stream, true, closed, nullptr);
            }
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return answered;
    }

    std::function<bool(const std::string&)> cutsHead;
    std::function<void(const std::string&)> onCutHead;
};

} // namespace

struct ContentServer::Impl {
    explicit Impl(ServerOptions options) : options(std::move(options)) {}

    ServerOptions options;

    // Guards the members below up to `faults` against concurrent Start/Stop/Port calls.
    mutable std::mutex lifecycleMutex;
    std::unique_ptr<httplib::Server> http;
    std::thread listenThread;
    std::filesystem::path canonicalRoot;
    std::filesystem::path canonicalOverlay; // empty: no overlay
    std::filesystem::path canonicalSite;    // empty: no web app
    int boundPort = 0;
    std::string lastError;

    FaultTable faults;
    std::atomic<std::size_t> answering{0};
    std::atomic<std::size_t> peakAnswering{0};

    // Set while stopping, so that stalls and bodies in flight end at once.
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    std::atomic<bool> stopping = false;

    std::mutex logMutex;

    static std::string FaultKey(const std::string& requestPath) {
        if (requestPath.starts_with(kUrlPrefix)) {
            return requestPath.substr(kUrlPrefix.size());
        }
        return requestPath;
    }

    // Waits for `duration`; false when the server began to stop first.
    bool Stall(std::chrono::milliseconds duration) {
        std::unique_lock lock(stopMutex);
        return !stopSignal.wait_for(lock, duration, [this] { return stopping.load(); });
    }

    void Log(const std::string& line) {
        std::lock_guard lock(logMutex);
        if (options.log) {
            options.log(line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }

    void LogRequest(const httplib::Request& req, const httplib::Response& res) {
        const std::uint64_t bytes = currentBody.active ? currentBody.bytes : res.body.size();
        currentBody = {};
        Log("content-server: " + (req.method.empty() ? std::string("-") : req.method) + " " +
            EscapeForLog(req.path.empty() ? req.target : req.path) + " " + std::to_string(res.status) + " " +
            std::to_string(req.method == "HEAD" ? 0 : bytes));
    }

    Answer FileAnswer(const httplib::Request& req) const {
        if (!req.path.starts_with(kUrlPrefix)) {
            return SiteAnswer(req);
        }
        ServedPath served;
        if (!canonicalOverlay.empty())
            served = ResolveServedPath(canonicalOverlay, FaultKey(req.path));
        if (served.result != ePathResult::Found)
            served = ResolveServedPath(canonicalRoot, FaultKey(req.path));
        return ServedFileAnswer(req, served);
    }

    // Outside the content: the web app's files, or the short page at "/".
    Answer SiteAnswer(const httplib::Request& req) const {
        if (canonicalSite.empty()) {
            // The site's root answers, so that a reader's app can check that the site is
            // reachable before it asks for the catalogue.
            return req.path == "/" ? TextAnswer(200, "Book Companion content server")
                                   : TextAnswer(404, "Not Found");
        }
        const std::string name = req.path == "/" ? std::string("index.html") : req.path.substr(1);
        const ServedPath served = ResolveServedPath(canonicalSite, name);
        if (served.result != ePathResult::Found) {
            return ServedFileAnswer(req, served);
        }
        // A precompressed copy beside the file (Brotli's, else gzip's) for a client that
        // takes that encoding and wants the whole file: a range is one of the file's own bytes.
        struct Packing {
            const char* encoding;
            const char* suffix;
        };
        static constexpr Packing kPackings[] = {{"br", ".br"}, {"gzip", ".gz"}};
        bool packable = false;
        for (const Packing& p : kPackings) {
            const ServedPath packed = ResolveServedPath(canonicalSite, name + p.suffix);
            if (packed.result != ePathResult::Found) {
                continue;
            }
            packable = true;
            if (req.has_header("Range") || !Accepts(req.get_header_value("Accept-Encoding"), p.encoding)) {
                continue;
            }
            Answer answer = ServedFileAnswer(req, packed, served.file.filename().string());
            if (answer.status == 200) {
                answer.headers.emplace("Content-Encoding", p.encoding);
            }
            answer.headers.emplace("Vary", "Accept-Encoding");
            return answer;
        }
        Answer answer = ServedFileAnswer(req, served);
        if (packable) {
            answer.headers.emplace("Vary", "Accept-Encoding");
        }
        return answer;
    }

    // `encoding` listed in an Accept-Encoding value, and not refused with q=0.
    static bool Accepts(const std::string& acceptEncoding, std::string_view encoding) {
        std::size_t start = 0;
        while (start <= acceptEncoding.size()) {
            std::size_t end = acceptEncoding.find(',', start);
            if (end == std::string::npos) {
                end = acceptEncoding.size();
            }
            std::string item = acceptEncoding.substr(start, end - start);
            const std::size_t semicolon = item.find(';');
            std::string token = item.substr(0, semicolon);
            token.erase(0, token.find_first_not_of(" \t"));
            token.erase(token.find_last_not_of(" \t") + 1);
            if (token == encoding) {
                const std::size_t q =
                    semicolon == std::string::npos ? std::string::npos : item.find("q=", semicolon);
                return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0.0;
            }
            start = end + 1;
        }
        return false;
    }

    // `typeName`: the name whose extension gives the type (a packed copy's original name).
    Answer ServedFileAnswer(const httplib::Request& req, const ServedPath& served,
                            const std::string& typeName = std::string()) const {
        if (served.result == ePathResult::Forbidden) {
            return TextAnswer(403, "Forbidden");
        }
        if (served.result == ePathResult::NotFound) {
            return TextAnswer(404, "Not Found");
        }
        // O_NOFOLLOW: the resolved path holds no link, and none may be swapped in now.
        // O_NONBLOCK: a FIFO put there meanwhile must not hang the worker on open.
        const int fd = ::open(served.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            return TextAnswer(errno == EACCES ? 403 : 404, errno == EACCES ? "Forbidden" : "Not Found");
        }
        auto file = std::make_shared<const OpenFile>(fd);
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            return TextAnswer(404, "Not Found");
        }
        const auto size = static_cast<std::uint64_t>(info.st_size);
        const FileVersion version{size, static_cast<std::int64_t>(info.st_mtim.tv_sec),
                                  static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
        httplib::Headers validators{{"ETag", ETagOf(version)},
                                    {"Last-Modified", HttpDate(version.modifiedSeconds)}};
        if (NotModified(version, req.get_header_value("If-None-Match"),
                        req.get_header_value("If-Modified-Since"))) {
            Answer answer;
            answer.status = 304;
            answer.noBody = true;
            answer.headers = std::move(validators);
            return answer;
        }

        // A range of another version of the file is no range of this one.
        const std::string rangeHeader = IfRangeHolds(version, req.get_header_value("If-Range"))
                                            ? req.get_header_value("Range")
                                            : std::string();
        const ByteRange range = ResolveRange(rangeHeader, size);
        if (range.kind == eRangeKind::Unsatisfiable) {
            Answer answer = TextAnswer(416, "Range Not Satisfiable");
            answer.headers.emplace("Content-Range", "bytes */" + std::to_string(size));
            return answer;
        }
        Answer answer;
        answer.contentType =
            std::string(ContentTypeFor(typeName.empty() ? served.file.filename().string() : typeName));
        answer.headers = std::move(validators);
        answer.headers.emplace("Accept-Ranges", "bytes");
        if (range.kind == eRangeKind::Partial) {
            answer.status = 206;
            answer.headers.emplace("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                        std::to_string(range.last) + "/" +
                                                        std::to_string(size));
            answer.body = Body::FileSlice(std::move(file), range.first, range.Length());
        } else {
            answer.body = Body::FileSlice(std::move(file), 0, size);
        }
        return answer;
    }

    // Hands the answer to httplib, shaped by the fault. The body is pulled chunk by chunk
    // while it is sent; it is never held whole.
    void Send(Answer answer, const Fault& fault, httplib::Response& res, bool isHead = false) {
        res.status = answer.status;
        if (!canonicalSite.empty()) {
            // The web app's page is cross-origin isolated (its threads share memory).
            res.set_header("Cross-Origin-Opener-Policy", "same-origin");
            res.set_header("Cross-Origin-Embedder-Policy", "require-corp");
        }
        for (auto& [name, value] : answer.headers) {
            res.set_header(name, value);
        }
        currentBody = {true, 0};

        const std::uint64_t size = answer.body.size;
        const std::uint64_t limit = fault.dropAfterBytes.value_or(std::numeric_limits<std::uint64_t>::max());
        auto buffer = std::make_shared<std::vector<char>>();
        const std::uint64_t rate = fault.bytesPerSecond.value_or(0);
        // A throttled body goes in pieces of about a twentieth of a second each
        // (at least 1 KiB, or a second's worth on a slower link).
        const std::uint64_t chunk =
            rate > 0 ? std::clamp<std::uint64_t>(rate / 20, std::min<std::uint64_t>(rate, 1024), kChunkSize)
                     : kChunkSize;
        auto started = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
        // Sends the next chunk from `offset`; false ends the answer by closing the
        // connection (read error, dropped on purpose, client gone, server stopping).
        auto pump = [this, body = std::move(answer.body), limit, buffer, rate, chunk,
                     started](std::uint64_t offset, std::uint64_t wanted, httplib::DataSink& sink) {
            if (stopping.load() || offset >= limit) {
                return false;
            }
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>({chunk, wanted, limit - offset, body.size - offset}));
            if (rate > 0) {
                const auto now = std::chrono::steady_clock::now();
                if (!*started) {
                    *started = now - std::chrono::microseconds(offset * 1000000 / rate);
                }
                const auto due = **started + std::chrono::microseconds(offset * 1000000 / rate);
                if (due > now && !Stall(std::chrono::duration_cast<std::chrono::milliseconds>(due - now))) {
                    return false;
                }
            }
            buffer->resize(n);
            if (!body.read(offset, buffer->data(), n) || !sink.write(buffer->data(), n)) {
                return false;
            }
            currentBody.bytes += n;
            return true;
        };
        // A provider without a length ends its body with done().
        auto untilDone = [pump, size](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= size) {
                sink.done();
                return true;
            }
            return pump(offset, size - offset, sink);
        };

        if (fault.omitBody || answer.noBody) {
            res.set_content(std::string(), answer.contentType);
        } else if (fault.omitContentLength) {
            res.set_chunked_content_provider(answer.contentType, untilDone);
        } else if (fault.headWithoutLength && isHead) {
            res.set_content_provider(answer.contentType, untilDone);
        } else if (fault.closeDelimited && !isHead) {
            // A HEAD has no body to end by closing: it keeps its Content-Length.
            res.set_content_provider(answer.contentType, untilDone);
        } else if (fault.contentLengthText) {
            res.set_header("Content-Length", *fault.contentLengthText);
            res.set_content_provider(answer.contentType, untilDone);
        } else if (size == 0) {
            res.set_content(std::string(), answer.contentType);
        } else {
            res.set_content_provider(static_cast<std::size_t>(size), answer.contentType,
                                     [pump](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         return pump(offset, length, sink);
                                     });
        }
    }

    void HandleGetOrHead(const httplib::Request& req, httplib::Response& res) {
        // httplib parsed "Range" into req.ranges and would cut the body we hand it once
        // more by them; this handler serves ranges itself (see FileAnswer). The request
        // object is httplib's own non-const one, lent to us as const.
        const_cast<httplib::Request&>(req).ranges.clear();
        const std::size_t now = ++answering;
        for (std::size_t peak = peakAnswering.load();
             now > peak && !peakAnswering.compare_exchange_weak(peak, now);) {
        }
        struct Leave {
            std::atomic<std::size_t>& count;
            ~Leave() { --count; }
        } leave{answering};

        const Fault fault = faults.Take(FaultKey(req.path), req.method == "GET").value_or(Fault{});
        if (fault.stall.count() > 0 && !Stall(fault.stall)) {
            Send(TextAnswer(503, "Service Unavailable"), Fault{}, res);
            return;
        }
        if (fault.redirectTo) {
            Answer answer = TextAnswer(302, "Found");
            answer.headers.emplace("Location", *fault.redirectTo);
            Send(std::move(answer), Fault{}, res);
            return;
        }
        if (fault.status) {
            Send(
                TextAnswer(*fault.status, "Status " + std::to_string(*fault.status) + " set by a test fault"),
                fault, res);
            return;
        }
        Send(FileAnswer(req), fault, res, req.method == "HEAD");
    }

    void Configure(httplib::Server& server) {
        server.new_task_queue = [] { return new WorkerPool(kMaxWorkerThreads); };
        // One request per connection: no idle keep-alive connection holds Stop() up.
        server.set_keep_alive_max_count(1);
        server.set_keep_alive_timeout(kIdleConnectionSeconds);
        // SO_REUSEADDR alone: a restart may rebind at once, but a port that another server
        // listens on stays refused (httplib's default, SO_REUSEPORT, would share it).
        server.set_socket_options([](int sock) {
            int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        server.set_logger(
            [this](const httplib::Request& req, const httplib::Response& res) { LogRequest(req, res); });
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            faults.CountRequest(FaultKey(req.path));
            if (req.method == "GET" || req.method == "HEAD") {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            res.status = 405;
            res.set_header("Allow", "GET, HEAD");
            res.set_content("Method Not Allowed\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        });
        // "[\s\S]*" and not ".*": a decoded path may hold a line break.
        server.Get(R"([\s\S]*)", [this](const httplib::Request& req, httplib::Response& res) {
            HandleGetOrHead(req, res);
        });
    }
};

ContentServer::ContentServer(ServerOptions options) : impl(std::make_unique<Impl>(std::move(options))) {}

ContentServer::~ContentServer() {
    Stop();
}

bool ContentServer::Start() {
    std::lock_guard lock(impl->lifecycleMutex);
    if (impl->http) {
        return true;
    }
    const ServerOptions& options = impl->options;
    std::error_code error;
    impl->canonicalRoot = std::filesystem::canonical(options.root, error);
    if (error || !std::filesystem::is_directory(impl->canonicalRoot, error)) {
        impl->lastError = "content folder not found: " + options.root.string();
        return false;
    }
    impl->canonicalOverlay.clear();
    if (!options.overlay.empty()) {
        impl->canonicalOverlay = std::filesystem::canonical(options.overlay, error);
        if (error || !std::filesystem::is_directory(impl->canonicalOverlay, error)) {
            impl->lastError = "overlay folder not found: " + options.overlay.string();
            return false;
        }
    }

    impl->canonicalSite.clear();
    if (!options.site.empty()) {
        impl->canonicalSite = std::filesystem::canonical(options.site, error);
        if (error || !std::filesystem::is_directory(impl->canonicalSite, error)) {
            impl->lastError = "site folder not found: " + options.site.string();
            return false;
        }
    }

    Impl* self = impl.get();
    auto server = std::make_unique<FaultServer>(
        [self](const std::string& path) {
            const auto fault = self->faults.For(Impl::FaultKey(path));
            return fault && fault->closeMidHeader && !fault->onlyFirstGets;
        },
        [self](const std::string& path) {
            self->faults.CountRequest(Impl::FaultKey(path));
            self->Log("content-server: GET " + EscapeForLog(path) + " 200 0 (head cut short)");
        });
    impl->Configure(*server);

    const int wantedPort = impl->boundPort != 0 ? impl->boundPort : options.port;
    int port = wantedPort;
    errno = 0;
    if (wantedPort == 0) {
        port = server->bind_to_any_port(options.host);
    } else if (!server->bind_to_port(options.host, wantedPort)) {
        port = -1;
    }
    if (port <= 0) {
        const int cause = errno;
        impl->lastError = "cannot listen on " + options.host + ":" + std::to_string(wantedPort);
        if (cause != 0) {
            impl->lastError += std::string(": ") + std::strerror(cause);
        }
        return false;
    }

    server->WidenBacklog(kListenBacklog);
    impl->stopping = false;
    auto listenEnded = std::make_shared<std::atomic<bool>>(false);
    httplib::Server* raw = server.get();
    impl->listenThread = std::thread([raw, listenEnded] {
        raw->listen_after_bind();
        listenEnded->store(true);
    });
    // stop() only takes effect once the loop runs, so Start returns when it does.
    while (!raw->is_running() && !listenEnded->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (listenEnded->load()) {
        impl->listenThread.join();
        impl->lastError = "the listen loop ended at once on " + options.host + ":" + std::to_string(port);
        return false;
    }
    impl->http = std::move(server);
    impl->boundPort = port;
    impl->lastError.clear();
    return true;
}

void ContentServer::Stop() {
    std::lock_guard lock(impl->lifecycleMutex);
    if (!impl->http) {
        return;
    }
    {
        std::lock_guard stopLock(impl->stopMutex);
        impl->stopping = true;
    }
    impl->stopSignal.notify_all();
    impl->http->stop();
    impl->listenThread.join();
    impl->http.reset();
}

bool ContentServer::IsRunning() const {
    std::lock_guard lock(impl->lifecycleMutex);
    return impl->http != nullptr;
}

int ContentServer::Port() const {
    std::lock_guard lock(impl->lifecycleMutex);
    return impl->boundPort != 0 ? impl->boundPort : impl->options.port;
}

std::string ContentServer::BaseUrl() const {
    const std::string& host = impl->options.host;
    const std::string authority = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return "http://" + authority + ":" + std::to_string(Port()) + std::string(kUrlPrefix);
}

std::string ContentServer::LastError() const {
    std::lock_guard lock(impl->lifecycleMutex);
    return impl->lastError;
}

void ContentServer::SetFault(std::string path, Fault fault) {
    impl->faults.Set(std::move(path), std::move(fault));
}

void ContentServer::SetFaultForAllPaths(Fault fault) {
    impl->faults.SetForAllPaths(std::move(fault));
}

void ContentServer::ClearFault(std::string_view path) {
    impl->faults.Clear(path);
}

void ContentServer::ClearFaults() {
    impl->faults.ClearAll();
}

std::size_t ContentServer::RequestCount(std::string_view path) const {
    return impl->faults.RequestCount(path);
}

std::size_t ContentServer::TotalRequestCount() const {
    return impl->faults.TotalRequestCount();
}

std::size_t ContentServer::PeakConcurrentRequests() const {
    return impl->peakAnswering.load();
}

void ContentServer::ResetRequestCounts() {
    impl->faults.ResetRequestCounts();
    impl->peakAnswering.store(impl->answering.load());
}

} // namespace contentserver
