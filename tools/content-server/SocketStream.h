#pragma once

// The content server's own socket layer under httplib: a Stream over one accepted
// connection, and a look at a request's first line before httplib reads it. It lets the
// server answer a request itself when a fault asks for what httplib cannot send (a head cut
// in the middle), and hand every other request to httplib unchanged.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace contentserver {

class SocketStream final : public httplib::Stream {
  public:
    // `readDeadline`: no read waits past it (a slow client's request head then ends there),
    // however often a little arrives.
    SocketStream(int sock, std::chrono::milliseconds readTimeout, std::chrono::milliseconds writeTimeout,
                 std::optional<std::chrono::steady_clock::time_point> readDeadline = std::nullopt);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock; }

  private:
    int sock;
    std::chrono::milliseconds readTimeout;
    std::chrono::milliseconds writeTimeout;
    std::optional<std::chrono::steady_clock::time_point> readDeadline;
    // Reads come in small pieces (httplib reads request lines a byte at a time).
    char buffer[4096];
    size_t bufferStart = 0;
    size_t bufferEnd = 0;
};

// Waits until `sock` can be read, at most `limit`; false on time-out, error, or when
// `keepWaiting` turns false (asked every few milliseconds).
bool WaitReadable(int sock, std::chrono::milliseconds limit, const std::function<bool()>& keepWaiting);

// The request path of the request waiting on `sock` (up to its query, percent-decoded),
// read without taking anything off the connection; none when no whole request line comes
// within `limit`.
std::optional<std::string> PeekRequestPath(int sock, std::chrono::milliseconds limit);

// Reads the request head off the connection (up to its blank line), at most `limit` long.
void DiscardRequestHead(int sock, std::chrono::milliseconds limit);

} // namespace contentserver
