#include "SocketStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace contentserver {
namespace {

using Clock = std::chrono::steady_clock;

// > 0 ready, 0 time-out, < 0 error.
int PollFor(int sock, short events, std::chrono::milliseconds timeout) {
    pollfd p{sock, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n > 0 && (p.revents & (POLLERR | POLLNVAL)) != 0 && (p.revents & events) == 0) {
            return -1;
        }
        return n;
    }
}

void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

SocketStream::SocketStream(int sock, std::chrono::milliseconds readTimeout,
                           std::chrono::milliseconds writeTimeout,
                           std::optional<std::chrono::steady_clock::time_point> readDeadline)
    : sock(sock), readTimeout(readTimeout), writeTimeout(writeTimeout), readDeadline(readDeadline) {}

bool SocketStream::is_readable() const {
    return bufferStart < bufferEnd || PollFor(sock, POLLIN, readTimeout) > 0;
}

bool SocketStream::is_writable() const {
    return PollFor(sock, POLLOUT, writeTimeout) > 0;
}

ssize_t SocketStream::read(char* ptr, size_t size) {
    if (bufferStart == bufferEnd) {
        std::chrono::milliseconds limit = readTimeout;
        if (readDeadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*readDeadline - Clock::now());
            if (left.count() <= 0) {
                return -1;
            }
            limit = std::min(limit, left);
        }
        if (PollFor(sock, POLLIN, limit) <= 0) {
            return -1;
        }
        ssize_t got;
        do {
            got = ::recv(sock, buffer, sizeof buffer, 0);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            return got;
        }
        bufferStart = 0;
        bufferEnd = static_cast<size_t>(got);
    }
    const size_t n = std::min(size, bufferEnd - bufferStart);
    std::memcpy(ptr, buffer + bufferStart, n);
    bufferStart += n;
    return static_cast<ssize_t>(n);
}

ssize_t SocketStream::write(const char* ptr, size_t size) {
    if (!is_writable()) {
        return -1;
    }
    ssize_t sent;
    do {
        sent = ::send(sock, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

void SocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        AddressOf(address, ip, port);
    }
}

void SocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        AddressOf(address, ip, port);
    }
}

bool WaitReadable(int sock, std::chrono::milliseconds limit, const std::function<bool()>& keepWaiting) {
    const auto deadline = Clock::now() + limit;
    while (keepWaiting()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        const int ready = PollFor(sock, POLLIN, std::min(left, std::chrono::milliseconds(20)));
        if (ready != 0) {
            return ready > 0;
        }
    }
    return false;
}

std::optional<std::string> PeekRequestPath(int sock, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    char head[2048];
    for (;;) {
        ssize_t got;
        do {
            got = ::recv(sock, head, sizeof head, MSG_PEEK);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            return std::nullopt;
        }
        const std::string_view seen(head, static_cast<std::size_t>(got));
        if (const auto end = seen.find("\r\n"); end != std::string_view::npos) {
            const std::string_view line = seen.substr(0, end);
            const auto first = line.find(' ');
            const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
            if (second == std::string_view::npos) {
                return std::nullopt;
            }
            std::string_view target = line.substr(first + 1, second - first - 1);
            target = target.substr(0, target.find('?'));
            return PercentDecoded(target);
        }
        if (static_cast<std::size_t>(got) == sizeof head) {
            return std::nullopt; // a request line longer than any we serve
        }
        // Only part of the line has come: wait for more, without reading it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void DiscardRequestHead(int sock, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string seen;
    char byte;
    while (seen.size() < 65536 && !seen.ends_with("\r\n\r\n")) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || PollFor(sock, POLLIN, left) <= 0) {
            return;
        }
        if (::recv(sock, &byte, 1, 0) != 1) {
            return;
        }
        seen += byte;
    }
}

} // namespace contentserver
