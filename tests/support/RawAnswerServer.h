/*
 * The constructor binds and listens before it starts the single worker thread, so a client can
 * connect as soon as construction has succeeded. That thread serves clients one after another,
 * waiting for the end of a request head whose content has no effect on the answer. The destructor
 * raises a flag that the thread checks between short polls, then joins it.
 */
#pragma once
// RawAnswerServer: a loopback TCP server that answers every connection with
// the same bytes, exactly as given, then closes it: for answers no real
// HTTP server sends, such as a header cut off in the middle.
//
//   RawAnswerServer raw("HTTP/1.1 200 OK\r\nContent-Ty");
//   std::string url = raw.Url("booksData.json");

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

class RawAnswerServer {
  public:
    explicit RawAnswerServer(std::string answer) : m_answer(std::move(answer)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The port stays zero from `addr{}`, so the kernel picks a free one, which getsockname
        // reads back.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // A failure here leaves m_port at 0 and no thread running, which Started() reports as
        // false.
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~RawAnswerServer() {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        // Closed only after the join, since Serve() polls this descriptor until it ends.
        if (m_listen >= 0)
            ::close(m_listen);
    }
    RawAnswerServer(const RawAnswerServer&) = delete;
    RawAnswerServer& operator=(const RawAnswerServer&) = delete;

    bool Started() const { return m_port != 0; }
    std::string Url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/public/files/" + name;
    }
    std::size_t Connections() const { return m_connections; }

  private:
    void Serve() {
        while (!m_stopping) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            // Counted before anything is read, so a client that sends nothing counts too.
            ++m_connections;
            // The request head, then the answer.
            std::string head;
            char buffer[4096];
            // Searching all of `head` finds a blank line split across two reads. Only quiet polls
            // count: 100 of 20 ms give about two seconds of silence in total, after which the
            // answer is sent anyway.
            for (int waits = 0; head.find("\r\n\r\n") == std::string::npos && waits < 100 && !m_stopping;) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 20) <= 0) {
                    ++waits;
                    continue;
                }
                const ssize_t got = ::recv(c, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                head.append(buffer, static_cast<std::size_t>(got));
            }
            ::send(c, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
            ::shutdown(c, SHUT_RDWR);
            ::close(c);
        }
    }

    std::string m_answer;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::size_t> m_connections{0};
    std::thread m_thread;
};
