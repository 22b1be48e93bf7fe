#pragma once
// RawClient: bare TCP connections to a server on loopback, for tests and
// benchmarks that play clients no HTTP library would be (half a request head,
// a byte now and then) or very many of them at once.
//
//   const int fd = servertest::ConnectLoopback(port);
//   servertest::SendAll(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
//   std::string answer;
//   servertest::ReadToClose(fd, std::chrono::seconds(1), &answer);
//   ::close(fd);

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace servertest {

// A socket connected to 127.0.0.1:port; -1 when it cannot connect.
inline int ConnectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends every byte; false when the connection takes fewer.
inline bool SendAll(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Reads until the server closes the connection (or resets it), appending
// what arrives to `out` when given; false when `limit` passes first.
inline bool ReadToClose(int fd, std::chrono::milliseconds limit, std::string* out = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[16384];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return true;
        if (out)
            out->append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace servertest
