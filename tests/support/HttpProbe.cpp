/*
 * Sends HTTP requests for tests in two ways: through libcurl, or as raw bytes over a loopback
 * socket. CurlFetch hands one stack context to both callbacks, which fill the result while
 * curl_easy_perform runs. RawExchange sends its text unaltered, reads until the peer ends the
 * connection or the deadline passes, then splits head from body. Transport failures are reported
 * in the returned values, not thrown.
 */
#include "support/HttpProbe.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {
namespace {

// Owns neither object; both live in or above CurlFetch's frame for the whole transfer.
struct CurlContext {
    const CurlRequest* request;
    CurlResult* result;
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* context = static_cast<CurlContext*>(user);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    // A status line starts a new header block, so after an interim response such as 100 Continue
    // only the final response's headers remain.
    if (line.rfind("HTTP/", 0) == 0) {
        context->result->headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        // Names are lower-cased so lookups need not care how the server spells them:
        // "Content-Length: 5" is stored as "content-length" with "5".
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        context->result->headers.emplace(std::move(name), std::move(value));
    }
    return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* context = static_cast<CurlContext*>(user);
    const std::size_t bytes = size * count;
    context->result->body.append(data, bytes);
    // The chunk is already in the body when the hook is asked. Returning fewer bytes than were
    // delivered makes libcurl abort with a write error, which ends up in result.code.
    if (context->request->onBodyChunk && !context->request->onBodyChunk(bytes)) {
        return 0;
    }
    return bytes;
}

} // namespace

CurlResult CurlFetch(const CurlRequest& request) {
    CurlResult result;
    CurlContext context{&request, &result};
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Keeps dot segments, so "/a/../b" reaches the server as written instead of being collapsed to
    // "/b".
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &context);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
    if (request.head) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    }
    curl_slist* headers = nullptr;
    if (!request.range.empty()) {
        headers = curl_slist_append(headers, ("Range: " + request.range).c_str());
    }
    for (const std::string& line : request.headers) {
        headers = curl_slist_append(headers, line.c_str());
    }
    if (headers) {
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    result.code = curl_easy_perform(curl);
    // The status stays 0 if no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    // libcurl does not copy the header list, so it can be freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

RawResponse RawExchange(int port, const std::string& request, std::chrono::milliseconds timeout) {
    RawResponse response;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return response;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the process. A partial send also counts as failure.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return response;
    }
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The deadline is fixed once, so slow data cannot extend it: with a 1000 ms timeout and
        // bytes at 300 ms, the next poll waits at most 700 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[16384];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            response.completed = true;
            break;
        }
        received.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    // For "HTTP/1.1 200 OK\r\n\r\nhi" the split is at 15 and the body starts at 19. Without a
    // blank line, everything received goes into head.
    const auto split = received.find("\r\n\r\n");
    if (split == std::string::npos) {
        response.head = received;
    } else {
        response.head = received.substr(0, split);
        response.body = received.substr(split + 4);
    }
    return response;
}

} // namespace servertest
