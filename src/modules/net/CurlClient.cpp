// CurlClient: HttpClient over libcurl's multi interface, on the network
// thread. Built into the network module (libbookcompanion-net.so) for the
// program, and linked directly into tests and tools.

#include "engine/net/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <deque>
#include <string_view>
#include <unordered_map>

namespace engine::detail {

namespace {

// How often progress may wake an idle frame loop (about every other frame at 60).
constexpr auto kProgressWakeInterval = std::chrono::milliseconds(30);

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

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

class CurlClient final : public HttpClient {
  public:
    explicit CurlClient(const HttpClientHost& host) : m_host(host) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_multi = curl_multi_init();
    }
    ~CurlClient() override {
        curl_multi_cleanup(m_multi);
        curl_global_cleanup();
    }
    bool Ok() const { return m_multi != nullptr; }

    void Run(HttpQueue& queue) override;
    void Wake() override { curl_multi_wakeup(m_multi); }

  private:
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);

    void Start(const std::shared_ptr<HttpTransfer>& transfer);
    // Starts it, or queues it behind its server's limit.
    void StartOrQueue(const std::shared_ptr<HttpTransfer>& transfer);
    // Ends a queued transfer that was aborted before it ran; false when
    // it is not queued.
    bool AbortQueued(const std::shared_ptr<HttpTransfer>& transfer);
    void Finish(HttpTransfer& transfer, CURLcode code, bool aborted);

    HttpClientHost m_host;
    CURLM* m_multi = nullptr;
    // Transfers added to the multi handle.
    std::unordered_map<HttpTransfer*, std::shared_ptr<HttpTransfer>> m_running;
    // Transfers held back by their server's limit, and how many limited
    // ones run per server.
    std::unordered_map<std::string, std::deque<std::shared_ptr<HttpTransfer>>> m_queued;
    std::unordered_map<std::string, int> m_slotsTaken;
};

// Called by curl for every piece of the body.
std::size_t CurlClient::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<HttpTransfer*>(user);
    const std::size_t len = size * count;
    if (t.abortRequested.load(std::memory_order_relaxed))
        return CURL_WRITEFUNC_ERROR;
    auto* self = static_cast<CurlClient*>(t.client);
    curl_off_t expected = -1;
    curl_easy_getinfo(static_cast<CURL*>(t.easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    long code = 0;
    curl_easy_getinfo(static_cast<CURL*>(t.easy), CURLINFO_RESPONSE_CODE, &code);
    if (!self->m_host.takeBodyPiece(t, reinterpret_cast<const std::uint8_t*>(data), len, code, expected))
        return CURL_WRITEFUNC_ERROR;
    {
        std::lock_guard lock(t.mutex);
        if (!t.headReceived) {
            t.headReceived = true;
            t.headCode = code;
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
        self->m_host.wakeFrame();
    }
    return len;
}

// Called by curl for every header line of every response (redirects too).
std::size_t CurlClient::OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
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

void CurlClient::Run(HttpQueue& queue) {
    for (;;) {
        std::vector<std::shared_ptr<HttpTransfer>> incoming, aborts;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.stop)
                break;
            incoming.swap(queue.incoming);
            aborts.swap(queue.aborts);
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
        curl_multi_perform(m_multi, &stillRunning);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            HttpTransfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            if (t)
                Finish(*t, msg->data.result, false);
        }
        // Sleeps until a socket is ready, curl's next timer, or Wake().
        curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
    }
    // Stopping: whatever is still in flight or queued is abandoned.
    for (auto& [key, waiting] : m_queued)
        for (auto& t : waiting)
            Finish(*t, CURLE_OK, true);
    m_queued.clear();
    while (!m_running.empty())
        Finish(*m_running.begin()->second, CURLE_OK, true);
}

void CurlClient::StartOrQueue(const std::shared_ptr<HttpTransfer>& transfer) {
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

bool CurlClient::AbortQueued(const std::shared_ptr<HttpTransfer>& transfer) {
    const auto it = m_queued.find(transfer->serverKey);
    if (it == m_queued.end())
        return false;
    auto& waiting = it->second;
    const auto found = std::find(waiting.begin(), waiting.end(), transfer);
    if (found == waiting.end())
        return false;
    waiting.erase(found);
    if (waiting.empty())
        m_queued.erase(it);
    Finish(*transfer, CURLE_OK, true);
    return true;
}

void CurlClient::Start(const std::shared_ptr<HttpTransfer>& transfer) {
    HttpTransfer& t = *transfer;
    CURL* easy = curl_easy_init();
    if (!easy) {
        t.errorBuffer = "Could not create a transfer";
        Finish(t, CURLE_FAILED_INIT, false);
        return;
    }
    t.easy = easy;
    t.client = this;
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
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlClient::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlClient::OnHeader);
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
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
        std::strncpy(t.errorBuffer.data(), "Could not start the transfer", CURL_ERROR_SIZE - 1);
        Finish(t, CURLE_FAILED_INIT, false);
    }
}

void CurlClient::Finish(HttpTransfer& t, CURLcode code, bool aborted) {
    std::shared_ptr<HttpTransfer> keep; // `t` may be owned only by m_running
    if (auto it = m_running.find(&t); it != m_running.end()) {
        keep = std::move(it->second);
        m_running.erase(it);
    }
    long responseCode = 0;
    if (auto* easy = static_cast<CURL*>(t.easy)) {
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
        curl_multi_remove_handle(m_multi, easy);
        curl_easy_cleanup(easy);
        t.easy = nullptr;
    }
    const std::string curlError = t.errorBuffer.c_str();
    curl_slist_free_all(static_cast<curl_slist*>(t.requestHeaderList));
    t.requestHeaderList = nullptr;
    if (t.holdsSlot) {
        // Its server's next queued transfer takes the slot.
        t.holdsSlot = false;
        --m_slotsTaken[t.serverKey];
        auto q = m_queued.find(t.serverKey);
        while (q != m_queued.end() && !q->second.empty() && !m_host.stopped->load()) {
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
    m_host.complete(t, responseCode, connectionError, aborted);
}

} // namespace

} // namespace engine::detail

extern "C" engine::detail::HttpClient* bc_net_create_client(const engine::detail::HttpClientHost* host) {
    auto client = std::make_unique<engine::detail::CurlClient>(*host);
    return client->Ok() ? client.release() : nullptr;
}
