#pragma once
// RawServer: a bare TCP listener on loopback for what the content server's
// faults cannot do: it reads one request and answers with exactly the head
// and body given, then resets the connection, or keeps it open and notes
// when the client goes away.
//
//   RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 1000", "the start", eRawEnd::Reset);
//   Use(raw.Url());

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>

enum class eRawEnd {
    Reset,    // the connection is reset after the answer
    HoldOpen, // kept open until the client goes (ClientWentAway) or the server stops
};

class RawServer {
  public:
    // Answers the first connection with `head` (status line and headers, without
    // the blank line), then `body`, then ends as `end` says.
    RawServer(std::string head, std::string body, eRawEnd end)
        : m_response(std::move(head) + "\r\n\r\n" + std::move(body)), m_end(end) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::listen(m_listen, 4);
        m_thread = std::thread([this] { Serve(); });
    }

    ~RawServer() {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        if (m_thread.joinable())
            m_thread.join();
    }

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/raw"; }
    bool ClientWentAway() const { return m_clientGone; }
    bool Answered() const { return m_answered; }

  private:
    void Serve() {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        timeval tv{0, 100 * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string request;
        char buf[4096];
        while (!m_stop && request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n == 0)
                break;
            if (n > 0)
                request.append(buf, static_cast<std::size_t>(n));
        }
        ::send(fd, m_response.data(), m_response.size(), MSG_NOSIGNAL);
        m_answered = true;
        if (m_end == eRawEnd::Reset) {
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        } else if (m_end == eRawEnd::HoldOpen) {
            while (!m_stop) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    m_clientGone = true;
                    break;
                }
            }
        }
        ::close(fd);
    }

    std::string m_response;
    eRawEnd m_end;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_answered{false};
    std::atomic<bool> m_clientGone{false};
};
