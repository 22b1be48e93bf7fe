#include "engine/net/HttpService.h"

#include "engine/core/FrameWake.h"
#include "engine/core/Runtime.h"
#include "engine/net/HttpTransfer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <curl/curl.h>

namespace engine {

using detail::HttpTransfer;

namespace {

std::atomic<bool> g_stopped{false};

// How often progress may wake an idle frame loop (about every other frame at 60).
constexpr auto kProgressWakeInterval = std::chrono::milliseconds(30);

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Called by curl on the network thread for every piece of the body.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    const std::size_t len = size * count;
    if (t.abortRequested.load(std::memory_order_relaxed))
        return CURL_WRITEFUNC_ERROR;
    curl_off_t expected = -1;
    curl_easy_getinfo(static_cast<CURL*>(t.easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    long code = 0;
    curl_easy_getinfo(static_cast<CURL*>(t.easy), CURLINFO_RESPONSE_CODE, &code);
    if (!detail::TakeBodyPiece(t, reinterpret_cast<const std::uint8_t*>(data), len, code, expected))
        return CURL_WRITEFUNC_ERROR;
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

    const std::string connectionError = code == CURLE_OK    ? std::string()
                                        : curlError.empty() ? std::string(curl_easy_strerror(code))
                                                            : curlError;
    if (!detail::Conclude(t, o, aborted, connectionError)) {
        detail::DecodeTexture(o, t.buffer, t.decodeOptions, t.url);
        t.buffer = {};
    }
    o.headers = std::move(t.headers); // after Conclude: a resume's end reads its Content-Range
    detail::Publish(t, std::move(o));
}

} // namespace engine
