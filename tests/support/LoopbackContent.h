#pragma once
// LoopbackContent: the content server on a free loopback port over a fresh
// temporary folder, its request lines kept rather than printed. It is the
// one fault server of the tests: faults and request counts are the
// server's own (content->SetFault(...), content->RequestCount(...)); a raw
// socket server (RawServer.h) stands in only for what it cannot do.
//
//   LoopbackContent content;
//   content.Write("booksData.json", CatalogueJson({...}));
//   content->SetFault("booksData.json", {.status = 503});
//   Use(content.Url("booksData.json"));

#include "ContentServer.h"
#include "engine/testing/TempFolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class LoopbackContent {
  public:
    LoopbackContent() {
        m_server = std::make_unique<contentserver::ContentServer>(contentserver::ServerOptions{
            .port = 0, .root = m_folder.Path(), .log = [this](const std::string& line) {
                std::lock_guard lock(m_linesMutex);
                m_lines.push_back(line);
            }});
        m_started = m_server->Start();
    }
    ~LoopbackContent() { m_server->Stop(); }
    LoopbackContent(const LoopbackContent&) = delete;
    LoopbackContent& operator=(const LoopbackContent&) = delete;

    bool Started() const { return m_started; }
    void Stop() { m_server->Stop(); }
    contentserver::ContentServer* operator->() const { return m_server.get(); }

    const std::filesystem::path& Root() const { return m_folder.Path(); }
    std::string BaseUrl() const { return m_server->BaseUrl(); }
    std::string Url(const std::string& name) const { return m_server->BaseUrl() + name; }

    void Write(const std::string& name, const std::string& bytes) const { m_folder.Write(name, bytes); }
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        m_folder.Write(name, bytes);
    }

    // The request lines so far, one per request:
    // "content-server: GET /public/files/booksData.json 304 0".
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_linesMutex);
        return m_lines;
    }
    // The answers to GETs of `name`, as (status, body bytes sent), in order.
    std::vector<std::pair<int, std::uint64_t>> Gets(const std::string& name) const {
        std::vector<std::pair<int, std::uint64_t>> out;
        const std::string prefix = "content-server: GET /public/files/" + name + " ";
        for (const std::string& line : Lines())
            if (line.rfind(prefix, 0) == 0) {
                int status = 0;
                unsigned long long bytes = 0;
                if (std::sscanf(line.c_str() + prefix.size(), "%d %llu", &status, &bytes) == 2)
                    out.emplace_back(status, bytes);
            }
        return out;
    }

  private:
    engine::TempFolder m_folder{"bc-content"};
    mutable std::mutex m_linesMutex;
    std::vector<std::string> m_lines;
    std::unique_ptr<contentserver::ContentServer> m_server;
    bool m_started = false;
};

// An address on loopback where nothing listens (its port was free a moment
// ago), ending in `name`.
inline std::string ClosedPortUrl(const std::string& name = "") {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0)
        ::close(fd);
    return "http://127.0.0.1:" + std::to_string(port) + "/public/files/" + name;
}
