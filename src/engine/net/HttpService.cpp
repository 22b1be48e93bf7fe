#include "engine/net/HttpService.h"

#include "engine/core/FrameWake.h"
#include "engine/core/Runtime.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/net/HttpTransfer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

using detail::HttpTransfer;

namespace {

std::atomic<bool> g_stopped{false};

// Bodies announced bigger than this are not reserved for up front; they
// still arrive, the buffer just grows as they do.
constexpr curl_off_t kMaxReserve = 64 << 20;

// How often progress may wake an idle frame loop (about every other frame at 60).
constexpr auto kProgressWakeInterval = std::chrono::milliseconds(30);

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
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

// Opens the body file: replaced, or, for a resume answered with the range
// asked for, appended to.
bool OpenFile(HttpTransfer& t) {
    const std::string local = Files::ToLocalPath(t.filePath);
    t.fileOpened = true;
    bool append = false;
    if (t.appendAt) {
        long code = 0;
        if (t.easy)
            curl_easy_getinfo(static_cast<CURL*>(t.easy), CURLINFO_RESPONSE_CODE, &code);
        if (code == 206) {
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

// Called by curl on the network thread for every piece of the body.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    const std::size_t len = size * count;
    if (t.abortRequested.load(std::memory_order_relaxed))
        return CURL_WRITEFUNC_ERROR;
    curl_off_t expected = -1;
    curl_easy_getinfo(static_cast<CURL*>(t.easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    switch (t.bodyMode) {
    case eHttpBody::Discard:
        break;
    case eHttpBody::Memory:
    case eHttpBody::Texture:
        if (t.buffer.empty() && expected > 0 && expected <= kMaxReserve)
            t.buffer.reserve(static_cast<std::size_t>(expected));
        t.buffer.insert(t.buffer.end(), data, data + len);
        break;
    case eHttpBody::File:
        if (t.appendAt && !t.fileOpened) {
            // A resume keeps its file from an error answer's body.
            long code = 0;
            curl_easy_getinfo(static_cast<CURL*>(t.easy), CURLINFO_RESPONSE_CODE, &code);
            if (code >= 300)
                break;
        }
        if (!t.fileOpened && !OpenFile(t))
            return CURL_WRITEFUNC_ERROR;
        if (t.fileFd < 0)
            return CURL_WRITEFUNC_ERROR;
        if (!Files::WriteFully(t.fileFd, data, len)) {
            t.writeErrno = errno;
            t.writeError = "Could not write " + Files::ToLocalPath(t.filePath) + ": " + std::strerror(errno);
            return CURL_WRITEFUNC_ERROR;
        }
        break;
    }
    {
        std::lock_guard lock(t.mutex);
        if (!t.headReceived) {
            t.headReceived = true;
            curl_easy_getinfo(static_cast<CURL*>(t.easy), CURLINFO_RESPONSE_CODE, &t.headCode);
            t.headHeaders = t.headers;
        }
        t.received += len;
        t.expected = expected;
    }
    // Progress is published at a frame start: wake an idle loop for it, but
    // not for every piece (a fast transfer brings thousands a second).
    const auto now = std::chrono::steady_clock::now();
    if (now - t.lastProgressWake >= kProgressWakeInterval) {
        t.lastProgressWake = now;
        FrameWake::Post();
    }
    return len;
}

// Called by curl for every header line of every response (redirects too).
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    const std::size_t len = size * count;
    const std::string_view line = Trim(std::string_view(data, len));
    if (line.substr(0, 5) == "HTTP/") {
        // A new response starts (after a redirect or a 100 Continue).
        t.statusLine = std::string(line);
        t.headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        t.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                               std::string(Trim(line.substr(colon + 1))));
    }
    return len;
}

} // namespace

HttpService& HttpService::Instance() {
    static HttpService service;
    return service;
}

bool HttpService::IsRunning() {
    return !g_stopped.load();
}

HttpService::HttpService() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_multi = curl_multi_init();
    m_thread = std::thread([this] { Run(); });
}

HttpService::~HttpService() {
    g_stopped.store(true);
    {
        std::lock_guard lock(m_queueMutex);
        m_stop = true;
    }
    Wake();
    if (m_thread.joinable())
        m_thread.join();
    curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    curl_global_cleanup();
    if (Runtime::Exists())
        Runtime::Get().RemoveFrameService(this);
}

void HttpService::Wake() {
    curl_multi_wakeup(static_cast<CURLM*>(m_multi));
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

void HttpService::Submit(const std::shared_ptr<HttpTransfer>& transfer) {
    RegisterWithRuntime();
    m_active.push_back(transfer);
    {
        std::lock_guard lock(m_queueMutex);
        m_incoming.push_back(transfer);
    }
    Wake();
}

void HttpService::RequestAbort(const std::shared_ptr<HttpTransfer>& transfer) {
    {
        std::lock_guard lock(m_queueMutex);
        m_aborts.push_back(transfer);
    }
    Wake();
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

// ---- network thread ----

void HttpService::Run() {
    auto* multi = static_cast<CURLM*>(m_multi);
    for (;;) {
        std::vector<std::shared_ptr<HttpTransfer>> incoming, aborts;
        {
            std::lock_guard lock(m_queueMutex);
            if (m_stop)
                break;
            incoming.swap(m_incoming);
            aborts.swap(m_aborts);
        }
        for (auto& t : incoming) {
            if (t->abortRequested.load())
                Finish(*t, CURLE_OK, true);
            else
                StartOrQueue(t);
        }
        for (auto& t : aborts)
            if (m_running.count(t.get()))
                Finish(*t, CURLE_OK, true);
            else
                AbortQueued(t);

        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            HttpTransfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            if (t)
                Finish(*t, msg->data.result, false);
        }
        // Sleeps until a socket is ready, curl's next timer, or Wake().
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Stopping: whatever is still in flight or queued is abandoned.
    for (auto& [key, queue] : m_queued)
        for (auto& t : queue)
            Finish(*t, CURLE_OK, true);
    m_queued.clear();
    while (!m_running.empty())
        Finish(*m_running.begin()->second, CURLE_OK, true);
}

namespace {

// "scheme://host:port" of a URL, or the URL itself when curl cannot parse it.
std::string ServerKeyOf(const std::string& url) {
    std::string key = url;
    if (CURLU* u = curl_url()) {
        if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
            char* scheme = nullptr;
            char* host = nullptr;
            char* port = nullptr;
            if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
                key = std::string(scheme) + "://" + host + ":" + port;
            curl_free(scheme);
            curl_free(host);
            curl_free(port);
        }
        curl_url_cleanup(u);
    }
    return key;
}

} // namespace

void HttpService::StartOrQueue(const std::shared_ptr<HttpTransfer>& transfer) {
    HttpTransfer& t = *transfer;
    if (t.maxPerServer <= 0) {
        Start(transfer);
        return;
    }
    t.serverKey = ServerKeyOf(t.url);
    int& taken = m_slotsTaken[t.serverKey];
    if (taken >= t.maxPerServer) {
        m_queued[t.serverKey].push_back(transfer);
        return;
    }
    ++taken;
    t.holdsSlot = true;
    Start(transfer);
}

bool HttpService::AbortQueued(const std::shared_ptr<HttpTransfer>& transfer) {
    const auto it = m_queued.find(transfer->serverKey);
    if (it == m_queued.end())
        return false;
    auto& queue = it->second;
    const auto found = std::find(queue.begin(), queue.end(), transfer);
    if (found == queue.end())
        return false;
    queue.erase(found);
    if (queue.empty())
        m_queued.erase(it);
    Finish(*transfer, CURLE_OK, true);
    return true;
}

void HttpService::Start(const std::shared_ptr<HttpTransfer>& transfer) {
    HttpTransfer& t = *transfer;
    CURL* easy = curl_easy_init();
    if (!easy) {
        t.errorBuffer = "Could not create a transfer";
        Finish(t, CURLE_FAILED_INIT, false);
        return;
    }
    t.easy = easy;
    t.errorBuffer.assign(CURL_ERROR_SIZE, '\0');
    curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer.data());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(HttpRequest::kMaxRedirects));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, HttpRequest::kUserAgent);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    if (t.method == eHttpMethod::Head)
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (t.timeoutSeconds > 0.0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(t.timeoutSeconds * 1000.0 + 0.5));
    if (t.stallTimeoutSeconds > 0.0) {
        // Less than a byte a second over the whole span counts as stalled;
        // the span also bounds connecting, which the speed check leaves out.
        const long seconds = std::max(1L, static_cast<long>(t.stallTimeoutSeconds + 0.5));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(t.stallTimeoutSeconds * 1000.0 + 0.5));
    }
    if (t.lowSpeedBytes > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, t.lowSpeedBytes);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, t.lowSpeedSeconds);
    }
    if (!t.requestHeaders.empty()) {
        curl_slist* list = nullptr;
        for (const auto& h : t.requestHeaders)
            list = curl_slist_append(list, h.c_str());
        t.requestHeaderList = list;
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    }
    m_running.emplace(&t, transfer);
    if (curl_multi_add_handle(static_cast<CURLM*>(m_multi), easy) != CURLM_OK) {
        std::strncpy(t.errorBuffer.data(), "Could not start the transfer", CURL_ERROR_SIZE - 1);
        Finish(t, CURLE_FAILED_INIT, false);
    }
}

void HttpService::Finish(HttpTransfer& t, int curlCode, bool aborted) {
    const auto code = static_cast<CURLcode>(curlCode);
    std::shared_ptr<HttpTransfer> keep; // `t` may be owned only by m_running
    if (auto it = m_running.find(&t); it != m_running.end()) {
        keep = std::move(it->second);
        m_running.erase(it);
    }
    detail::HttpOutcome o;
    std::string curlError;
    if (auto* easy = static_cast<CURL*>(t.easy)) {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &o.responseCode);
        curl_multi_remove_handle(static_cast<CURLM*>(m_multi), easy);
        curl_easy_cleanup(easy);
        t.easy = nullptr;
        curlError = t.errorBuffer.c_str();
    } else {
        curlError = t.errorBuffer.c_str();
    }
    curl_slist_free_all(static_cast<curl_slist*>(t.requestHeaderList));
    t.requestHeaderList = nullptr;
    o.headers = std::move(t.headers);
    if (t.holdsSlot) {
        // Its server's next queued transfer takes the slot.
        t.holdsSlot = false;
        --m_slotsTaken[t.serverKey];
        auto q = m_queued.find(t.serverKey);
        while (q != m_queued.end() && !q->second.empty() && !g_stopped.load()) {
            std::shared_ptr<HttpTransfer> next = std::move(q->second.front());
            q->second.pop_front();
            if (next->abortRequested.load()) {
                Finish(*next, CURLE_OK, true);
                continue;
            }
            if (q->second.empty())
                m_queued.erase(q);
            ++m_slotsTaken[next->serverKey];
            next->holdsSlot = true;
            Start(next); // may finish it at once, which looks up the queue afresh
            q = m_queued.end();
            break;
        }
        if (q != m_queued.end() && q->second.empty())
            m_queued.erase(q);
    }

    aborted = aborted || t.abortRequested.load();
    const bool transferOk = !aborted && code == CURLE_OK && t.writeError.empty();
    if (transferOk && o.responseCode < (t.appendAt ? 300 : 400) && t.method == eHttpMethod::Get &&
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
    } else if (code != CURLE_OK) {
        o.result = eHttpResult::ConnectionError;
        o.error = curlError.empty() ? curl_easy_strerror(code) : curlError;
    } else if (o.responseCode >= 400) {
        o.result = eHttpResult::ProtocolError;
        o.error = t.statusLine.empty() ? "HTTP error " + std::to_string(o.responseCode) : t.statusLine;
    } else if (t.bodyMode == eHttpBody::Texture) {
        auto image = ImageCodec::DecodeImage(t.buffer, t.decodeOptions);
        const auto declared = image ? std::nullopt : ImageCodec::ReadSize(t.buffer);
        const int maxSide = std::min(t.decodeOptions.maxSide, ImageCodec::kMaxImageSide);
        if (declared && (declared->width > maxSide || declared->height > maxSide)) {
            o.result = eHttpResult::DataProcessingError;
            o.error = "The image from " + t.url + " declares " + std::to_string(declared->width) + " x " +
                      std::to_string(declared->height) + " pixels, more than the " + std::to_string(maxSide) +
                      " x " + std::to_string(maxSide) + " allowed";
        } else if (image) {
            auto tex = std::make_shared<Texture>();
            tex->SetPixels(image->width, image->height, std::move(image->rgba));
            o.texture = std::move(tex);
            o.result = eHttpResult::Success;
        } else {
            o.result = eHttpResult::DataProcessingError;
            o.error = "Could not decode the image from " + t.url + " (" + std::to_string(t.buffer.size()) +
                      " bytes, not a readable PNG or JPEG)";
        }
    } else {
        o.result = eHttpResult::Success;
    }
    if (t.bodyMode == eHttpBody::Memory)
        o.body = std::move(t.buffer);
    t.buffer = {};

    {
        std::lock_guard lock(t.mutex);
        t.outcome = std::move(o);
        t.finished = true;
    }
    FrameWake::Post(); // published as done at the next frame start
}

} // namespace engine
