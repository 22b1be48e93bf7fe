#pragma once
// HttpRequest: one HTTP GET or HEAD, run by the HttpService on its network
// thread. The main thread never waits for it: Send() returns at once, and
// the request's state (done, progress, result, headers, body) changes only
// at the start of a frame, so it reads the same everywhere within a frame.
//
//   auto req = HttpRequest::Get(url);
//   req->SetTimeout(3);              // whole transfer, seconds; 0 = none
//   req->SetDownloadFile(path);      // or SetBodyInMemory(), SetDecodeTexture()
//   req->Send();
//   co_await req;                    // inside an engine::Task
//   if (req->Result() != eHttpResult::Success) Log::Info(req->Error());
//
// Body handling (one per request, chosen before Send):
//   discarded (the default);
//   in memory: BodyBytes() once done;
//   streamed to a file: written by the network thread as it arrives, to the
//     path exactly (a "file://" path is accepted, as in Files). The file is
//     created (or truncated) when the first byte arrives, or at the end of a
//     successful empty body; a failure leaves what arrived, and a request
//     that failed before any byte leaves the file untouched. The request
//     keeps no copy of the body. To resume, give the length the file has:
//     an answer 206 whose Content-Range starts there is appended to the
//     file (which must still be that long), a 200 replaces it, the body of
//     any answer of status 300 or above is not written (the file stays as
//     it was), and a 206 from elsewhere fails (DataProcessingError). The
//     Range and If-Range headers are the caller's to set;
//   decoded into a texture: PNG or JPEG, decoded off the main thread;
//     Texture() once done. The encoded bytes are not kept. The options bound
//     the picture a header may declare (a larger one fails before any pixel
//     is allocated) and the size it is delivered at.
// The body of an error response (status >= 400) goes to the handler too,
// except that nothing is decoded from it.
//
// Results: Success; ConnectionError (no connection, time-out, a body shorter
// than its Content-Length, too many redirects: curl's own error text);
// ProtocolError (status >= 400: Error() is the status line, as in
// "HTTP/1.1 404 Not Found"); DataProcessingError (the body could not be
// written to its file or decoded); Aborted.
//
// Redirects are followed (at most kMaxRedirects), only http and https are
// spoken, TLS certificates are verified against the system's CA bundle.
//
// Lifetime: the app holds requests as HttpRequestPtr. While a request is in
// flight the service keeps its transfer alive; destroying the last app
// reference to an unfinished request aborts it. Main thread only.

#include "engine/core/Task.h"
#include "engine/io/ImageCodec.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
struct HttpTransfer;
}

enum class eHttpMethod { Get, Head };
enum class eHttpBody { Discard, Memory, File, Texture };
enum class eHttpResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError, Aborted };

const char* ToString(eHttpResult result);

class HttpRequest;
using HttpRequestPtr = std::shared_ptr<HttpRequest>;

class HttpRequest {
    struct Passkey {};

  public:
    static constexpr int kMaxRedirects = 5;
    static constexpr const char* kUserAgent = "bookcompanion/1.0";

    static HttpRequestPtr Get(std::string url);
    static HttpRequestPtr Head(std::string url);

    // `text` with every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~)
    // percent-encoded (curl's escaping): a file name made fit to be one
    // segment of a URL path ("my video.mp4" -> "my%20video.mp4").
    static std::string EscapePathSegment(std::string_view text);
    // `reference` read against the address `base` as a browser reads a link
    // on the page at `base` (RFC 3986, curl's URL parser): "fox.jpg" against
    // "http://h:4000/files/booksData.json" is "http://h:4000/files/fox.jpg".
    // An absolute address, or one that cannot be read against `base`,
    // comes back as it is.
    static std::string ResolveReference(const std::string& base, const std::string& reference);

    HttpRequest(Passkey, eHttpMethod method, std::string url);
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Setup, before Send().
    void SetTimeout(double seconds);
    // Fails the transfer when nothing arrives for `seconds`, however long
    // it runs in all (connecting included); 0 = no such limit.
    void SetStallTimeout(double seconds);
    // Fails the transfer (ConnectionError) when it moves fewer than
    // `bytesPerSecond` for `seconds` in a row (whole seconds, at least 1).
    void SetLowSpeedLimit(long bytesPerSecond, double seconds);
    // At most `count` requests set so run at once against one server
    // (scheme, host and port); the others wait their turn unsent, and
    // their time-outs start when they do. 0: no limit.
    void SetMaxPerServer(int count);
    void SetRequestHeader(std::string_view name, std::string_view value);
    void SetBodyInMemory();
    void SetDownloadFile(std::string path, std::optional<std::uint64_t> resumeFrom = std::nullopt);
    void SetDecodeTexture(ImageDecodeOptions options = {});
    // The time-outs set up (0 = none).
    double Timeout() const;
    double StallTimeout() const;

    // Hands the request to the network thread and returns at once. Once only.
    void Send();
    // For tests that must know how the app set its requests up: `observer`
    // sees every request as it is sent, on the main thread. One at a time;
    // an empty function ends it.
    using SendObserver = std::function<void(const HttpRequest&)>;
    static void ObserveSends(SendObserver observer);
    // Stops the transfer promptly; the request then completes as Aborted
    // (at the start of the next frame), unless it had finished already.
    // Aborting an unsent request completes it without sending anything.
    void Abort();

    const std::string& Url() const;
    eHttpMethod Method() const;
    eHttpBody BodyMode() const;
    bool IsSent() const;

    bool IsDone() const;
    eHttpResult Result() const;
    bool Succeeded() const { return Result() == eHttpResult::Success; }
    // 0..1: bytes received over Content-Length; with no known length 0
    // until done. 1 once done, whatever the result.
    float DownloadProgress() const;
    std::uint64_t DownloadedBytes() const;

    // True from the frame in which the final answer's first body byte has
    // arrived: ResponseCode and the response headers can be read from then
    // on, before the transfer is done.
    bool HeadReceived() const;

    // Once done. Error() is empty on success.
    const std::string& Error() const;
    // The errno of a failed write of the body file (ENOSPC: the disk is
    // full); 0 when no write failed.
    int FileErrorCode() const;
    long ResponseCode() const;
    // The final response's header (after redirects), by name in any letter
    // case; the first one when a name repeats.
    std::optional<std::string> GetResponseHeader(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& ResponseHeaders() const;
    // The body, with SetBodyInMemory(); empty otherwise.
    const std::vector<std::uint8_t>& BodyBytes() const;
    std::string BodyText() const;
    // The decoded image, with SetDecodeTexture() and a Success result.
    const TexturePtr& Texture() const;

    // `co_await *request` inside a Task waits until it is done (not at all
    // if it is done already). The request must have been sent.
    WaitUntil operator co_await() const;

  private:
    std::shared_ptr<detail::HttpTransfer> m_transfer;
};

// `co_await request` with the shared pointer itself.
WaitUntil operator co_await(const HttpRequestPtr& request);

} // namespace engine
