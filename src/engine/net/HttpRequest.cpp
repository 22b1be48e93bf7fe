#include "engine/net/HttpRequest.h"

#include "engine/net/HttpService.h"
#include "engine/net/HttpTransfer.h"

#include <algorithm>
#include <cassert>
#include <cctype>

namespace engine {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

const std::vector<std::uint8_t> kNoBytes;
const TexturePtr kNoTexture;

HttpRequest::SendObserver& SendObserverSlot() {
    static HttpRequest::SendObserver observer;
    return observer;
}

} // namespace

const char* ToString(eHttpResult result) {
    switch (result) {
    case eHttpResult::InProgress:
        return "InProgress";
    case eHttpResult::Success:
        return "Success";
    case eHttpResult::ConnectionError:
        return "ConnectionError";
    case eHttpResult::ProtocolError:
        return "ProtocolError";
    case eHttpResult::DataProcessingError:
        return "DataProcessingError";
    case eHttpResult::Aborted:
        return "Aborted";
    }
    return "?";
}

HttpRequestPtr HttpRequest::Get(std::string url) {
    return std::make_shared<HttpRequest>(Passkey{}, eHttpMethod::Get, std::move(url));
}

HttpRequestPtr HttpRequest::Head(std::string url) {
    return std::make_shared<HttpRequest>(Passkey{}, eHttpMethod::Head, std::move(url));
}

std::string HttpRequest::EscapePathSegment(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

HttpRequest::HttpRequest(Passkey, eHttpMethod method, std::string url)
    : m_transfer(std::make_shared<detail::HttpTransfer>()) {
    m_transfer->method = method;
    m_transfer->url = std::move(url);
}

HttpRequest::~HttpRequest() {
    // Nobody can read the answer any more: stop the transfer.
    if (m_transfer->sent && !m_transfer->published.done)
        Abort();
}

void HttpRequest::SetTimeout(double seconds) {
    assert(!m_transfer->sent && "HttpRequest::SetTimeout after Send(): set up the request first");
    m_transfer->timeoutSeconds = seconds > 0.0 ? seconds : 0.0;
}

void HttpRequest::SetStallTimeout(double seconds) {
    assert(!m_transfer->sent && "HttpRequest::SetStallTimeout after Send(): set up the request first");
    m_transfer->stallTimeoutSeconds = seconds > 0.0 ? seconds : 0.0;
}

void HttpRequest::SetLowSpeedLimit(long bytesPerSecond, double seconds) {
    assert(!m_transfer->sent && "HttpRequest::SetLowSpeedLimit after Send(): set up the request first");
    m_transfer->lowSpeedBytes = bytesPerSecond > 0 ? bytesPerSecond : 0;
    m_transfer->lowSpeedSeconds = bytesPerSecond > 0 ? std::max(1L, static_cast<long>(seconds + 0.5)) : 0;
}

void HttpRequest::SetMaxPerServer(int count) {
    assert(!m_transfer->sent && "HttpRequest::SetMaxPerServer after Send(): set up the request first");
    m_transfer->maxPerServer = count > 0 ? count : 0;
}

void HttpRequest::SetRequestHeader(std::string_view name, std::string_view value) {
    assert(!m_transfer->sent && "HttpRequest::SetRequestHeader after Send(): set up the request first");
    m_transfer->requestHeaders.push_back(std::string(name) + ": " + std::string(value));
}

void HttpRequest::SetBodyInMemory() {
    assert(!m_transfer->sent && "HttpRequest::SetBodyInMemory after Send(): set up the request first");
    m_transfer->bodyMode = eHttpBody::Memory;
}

void HttpRequest::SetDownloadFile(std::string path, std::optional<std::uint64_t> resumeFrom) {
    assert(!m_transfer->sent && "HttpRequest::SetDownloadFile after Send(): set up the request first");
    m_transfer->bodyMode = eHttpBody::File;
    m_transfer->filePath = std::move(path);
    m_transfer->appendAt = resumeFrom;
}

void HttpRequest::SetDecodeTexture(ImageDecodeOptions options) {
    assert(!m_transfer->sent && "HttpRequest::SetDecodeTexture after Send(): set up the request first");
    m_transfer->bodyMode = eHttpBody::Texture;
    m_transfer->decodeOptions = options;
}

double HttpRequest::Timeout() const {
    return m_transfer->timeoutSeconds;
}

double HttpRequest::StallTimeout() const {
    return m_transfer->stallTimeoutSeconds;
}

void HttpRequest::ObserveSends(SendObserver observer) {
    SendObserverSlot() = std::move(observer);
}

void HttpRequest::Send() {
    assert(!m_transfer->sent && "HttpRequest::Send called twice: make a new request for each transfer");
    if (m_transfer->sent || !HttpService::IsRunning())
        return;
    if (const SendObserver& observer = SendObserverSlot())
        observer(*this);
    m_transfer->sent = true;
    HttpService::Instance().Submit(m_transfer);
}

void HttpRequest::Abort() {
    if (m_transfer->published.done || !HttpService::IsRunning())
        return;
    m_transfer->abortRequested.store(true);
    if (!m_transfer->sent) {
        // Completes as aborted without ever reaching the network thread.
        m_transfer->sent = true;
        HttpService::Instance().CompleteUnsent(m_transfer);
        return;
    }
    HttpService::Instance().RequestAbort(m_transfer);
}

const std::string& HttpRequest::Url() const {
    return m_transfer->url;
}

eHttpMethod HttpRequest::Method() const {
    return m_transfer->method;
}

eHttpBody HttpRequest::BodyMode() const {
    return m_transfer->bodyMode;
}

bool HttpRequest::IsSent() const {
    return m_transfer->sent;
}

bool HttpRequest::IsDone() const {
    return m_transfer->published.done;
}

eHttpResult HttpRequest::Result() const {
    return m_transfer->published.outcome.result;
}

float HttpRequest::DownloadProgress() const {
    const auto& p = m_transfer->published;
    if (p.done)
        return 1.0f;
    if (p.expected <= 0)
        return 0.0f;
    const double f = static_cast<double>(p.received) / static_cast<double>(p.expected);
    return static_cast<float>(std::min(f, 1.0));
}

std::uint64_t HttpRequest::DownloadedBytes() const {
    return m_transfer->published.received;
}

bool HttpRequest::HeadReceived() const {
    return m_transfer->published.headReceived || m_transfer->published.done;
}

const std::string& HttpRequest::Error() const {
    return m_transfer->published.outcome.error;
}

int HttpRequest::FileErrorCode() const {
    return m_transfer->published.outcome.fileErrno;
}

long HttpRequest::ResponseCode() const {
    return m_transfer->published.outcome.responseCode;
}

std::optional<std::string> HttpRequest::GetResponseHeader(std::string_view name) const {
    for (const auto& [key, value] : m_transfer->published.outcome.headers)
        if (EqualsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

const std::vector<std::pair<std::string, std::string>>& HttpRequest::ResponseHeaders() const {
    return m_transfer->published.outcome.headers;
}

const std::vector<std::uint8_t>& HttpRequest::BodyBytes() const {
    return m_transfer->published.done ? m_transfer->published.outcome.body : kNoBytes;
}

std::string HttpRequest::BodyText() const {
    const auto& b = BodyBytes();
    return std::string(b.begin(), b.end());
}

const TexturePtr& HttpRequest::Texture() const {
    return m_transfer->published.done ? m_transfer->published.outcome.texture : kNoTexture;
}

WaitUntil HttpRequest::operator co_await() const {
    assert(m_transfer->sent && "co_await on an HttpRequest that was never sent: call Send() first");
    // The transfer outlives the request object if need be, so the wait
    // never reads a destroyed request.
    return WaitUntil([t = m_transfer] { return t->published.done; });
}

WaitUntil operator co_await(const HttpRequestPtr& request) {
    assert(request && "co_await on an empty HttpRequestPtr");
    return request->operator co_await();
}

} // namespace engine
