#pragma once
// HttpTransfer: the state of one HTTP transfer, shared by the HttpRequest
// that the app holds, the HttpService's main-thread list and its network
// thread. Internal to engine/net.
//
// Who touches what:
//   - the setup fields: the main thread before Send(), read-only afterwards;
//   - `abortRequested`: set by the main thread, read by the network thread;
//   - the "network thread" fields: only the network thread, while in flight;
//   - the fields under `mutex`: written by the network thread, read by the
//     main thread in HttpService::OnFrameBegin;
//   - `published`: only the main thread; it is what HttpRequest reports, and
//     it changes only in OnFrameBegin.

#include "engine/net/HttpRequest.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::detail {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpOutcome {
    eHttpResult result = eHttpResult::InProgress;
    std::string error;
    int fileErrno = 0; // of a failed write of the body file
    long responseCode = 0;
    HttpHeaders headers;
    std::vector<std::uint8_t> body;
    TexturePtr texture;
};

struct HttpTransfer {
    // Setup.
    eHttpMethod method = eHttpMethod::Get;
    std::string url;
    double timeoutSeconds = 0.0;
    double stallTimeoutSeconds = 0.0;
    // Below lowSpeedBytes a second for lowSpeedSeconds: the transfer fails.
    long lowSpeedBytes = 0;
    long lowSpeedSeconds = 0;
    // At most this many such transfers to one server at once (0: no limit);
    // the others wait on the network thread, unsent.
    int maxPerServer = 0;
    eHttpBody bodyMode = eHttpBody::Discard;
    ImageDecodeOptions decodeOptions;
    std::string filePath;
    std::optional<std::uint64_t> appendAt;   // resume: a 206 from here appends
    std::vector<std::string> requestHeaders; // "Name: value"
    bool sent = false;                       // main thread

    std::atomic<bool> abortRequested{false};

    // Network thread.
    void* easy = nullptr;              // CURL*
    void* client = nullptr;            // the HttpClient running it
    void* requestHeaderList = nullptr; // curl_slist*
    int fileFd = -1;
    bool fileOpened = false;
    std::vector<std::uint8_t> buffer;
    HttpHeaders headers;
    std::string statusLine;
    std::string writeError;
    int writeErrno = 0;
    std::string errorBuffer; // CURL_ERROR_SIZE bytes, curl writes its text here
    std::chrono::steady_clock::time_point lastProgressWake{};
    std::string serverKey;  // scheme, host and port, for maxPerServer
    bool holdsSlot = false; // counted against maxPerServer while it runs

    // Network thread -> main thread.
    std::mutex mutex;
    std::uint64_t received = 0;
    std::int64_t expected = -1;
    bool headReceived = false; // the final answer's head, set with the first body byte
    long headCode = 0;
    HttpHeaders headHeaders;
    bool finished = false;
    HttpOutcome outcome;

    // Main thread: what the app sees.
    struct Published {
        bool done = false;
        std::uint64_t received = 0;
        std::int64_t expected = -1;
        bool headReceived = false;
        HttpOutcome outcome; // its code and headers already once the head is received
    } published;
};

// The rules of a transfer's body and end, the same for the desktop's client
// and the page's (HttpTransfer.cpp). Called where the transfer runs (the
// network thread; on the page, its main thread) unless said otherwise.

// The value of the header `name` (in any case) in `headers`; null when absent.
const std::string* HeaderValue(const HttpHeaders& headers, std::string_view name);

// Opens the body file for an answer of status `responseCode`: replaced, or,
// for a resume answered with the range asked for, appended to. False, with
// writeError set, when it cannot.
bool OpenBodyFile(HttpTransfer& t, long responseCode);

// Takes a piece of the body of an answer of status `responseCode` that
// announced `expected` bytes (-1: not announced): kept, written to the body
// file or dropped, as bodyMode says. False, with writeError set, when it
// could not be written: the transfer must end.
bool TakeBodyPiece(HttpTransfer& t, const std::uint8_t* data, std::size_t length, long responseCode,
                   std::int64_t expected);

// Ends the body of a transfer that is over and says how it went, into `o`,
// which holds the answer's code already: the body file is
// closed (and made, for a successful empty body), the result and error set
// as HttpRequest reports them. `connectionError`: why the connection failed,
// empty when the answer arrived whole. False when the body is a picture
// still to be decoded from t.buffer (DecodeTexture); true when `o` is whole.
bool Conclude(HttpTransfer& t, HttpOutcome& o, bool aborted, const std::string& connectionError);

// Decodes a picture body into o.texture, or sets why it cannot. Any thread.
void DecodeTexture(HttpOutcome& o, const std::vector<std::uint8_t>& bytes, const ImageDecodeOptions& options,
                   const std::string& url);

// Hands the transfer's outcome to the main thread, which publishes it as
// done at the next frame start. Any thread.
void Publish(HttpTransfer& t, HttpOutcome o);

} // namespace engine::detail
