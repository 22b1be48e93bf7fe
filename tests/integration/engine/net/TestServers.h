#pragma once
// Loopback servers for the HTTP client tests.
//
// TestHttpServer: a real cpp-httplib server on 127.0.0.1 and a free port,
// on a background thread, with routes that answer with what the tests need:
//   /text                "hello world" and the header X-Custom-Thing: hello
//   /bytes/<n>           n bytes of Pattern(), with Content-Length, made on the fly
//   /empty               an empty body
//   /slow/<n>            the same in 16 KiB pieces, 20 ms apart
//   /chunked             Pattern() in chunks, without Content-Length
//   /status/<code>       that status, body "status <code>"
//   /stall               answers nothing until the server stops (or 20 s)
//   /redirect/<k>        k redirects, then /text
//   /loop                redirects to itself
//   /image/png, /image/jpeg, /image/garbage   a test picture (TestPicture())
//
// What no HTTP server does on purpose (a reset, a client that goes away)
// is support/RawServer.h's.

#include "engine/io/ImageCodec.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

inline std::uint8_t PatternByte(std::uint64_t i) {
    return static_cast<std::uint8_t>((i * 131u + (i >> 9)) & 0xff);
}

inline std::vector<std::uint8_t> Pattern(std::size_t n, std::uint64_t offset = 0) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = PatternByte(offset + i);
    return out;
}

inline engine::Texture TestPicture() {
    engine::Texture t(48, 32);
    auto& px = t.MutablePixels();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            auto* p = &px[(static_cast<std::size_t>(y) * 48 + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 5);
            p[1] = static_cast<std::uint8_t>(y * 8);
            p[2] = 128;
            p[3] = 255;
        }
    return t;
}

class TestHttpServer {
  public:
    TestHttpServer() {
        using namespace httplib;
        m_server.Get("/text", [](const Request&, Response& res) {
            res.set_header("X-Custom-Thing", "hello");
            res.set_content("hello world", "text/plain");
        });
        m_server.Get(R"(/bytes/(\d+))", [](const Request& req, Response& res) {
            const std::size_t n = std::stoull(req.matches[1]);
            res.set_content_provider(
                n, "application/octet-stream", [](std::size_t offset, std::size_t length, DataSink& sink) {
                    const auto piece = Pattern(std::min<std::size_t>(length, 64 * 1024), offset);
                    return sink.write(reinterpret_cast<const char*>(piece.data()), piece.size());
                });
        });
        m_server.Get("/empty", [](const Request&, Response& res) { res.set_content("", "text/plain"); });
        m_server.Get(R"(/slow/(\d+))", [this](const Request& req, Response& res) {
            const std::size_t n = std::stoull(req.matches[1]);
            res.set_content_provider(
                n, "application/octet-stream",
                [this](std::size_t offset, std::size_t length, DataSink& sink) {
                    if (Stopping())
                        return false;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    const auto piece = Pattern(std::min<std::size_t>(length, 16 * 1024), offset);
                    return sink.write(reinterpret_cast<const char*>(piece.data()), piece.size());
                });
        });
        m_server.Get("/chunked", [](const Request&, Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream", [](std::size_t offset, DataSink& sink) {
                    if (offset >= 40000) {
                        sink.done();
                        return true;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    const auto piece = Pattern(8000, offset);
                    return sink.write(reinterpret_cast<const char*>(piece.data()), piece.size());
                });
        });
        m_server.Get(R"(/status/(\d+))", [](const Request& req, Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("status " + std::string(req.matches[1]), "text/plain");
        });
        m_server.Get("/stall", [this](const Request&, Response& res) {
            std::unique_lock lock(m_mutex);
            m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_stopping; });
            res.set_content("late", "text/plain");
        });
        m_server.Get(R"(/redirect/(\d+))", [](const Request& req, Response& res) {
            const int k = std::stoi(req.matches[1]);
            res.set_redirect(k > 1 ? "/redirect/" + std::to_string(k - 1) : "/text");
        });
        m_server.Get("/loop", [](const Request&, Response& res) { res.set_redirect("/loop"); });
        m_server.Get(R"(/image/(\w+))", [](const Request& req, Response& res) {
            const std::string kind = req.matches[1];
            std::vector<std::uint8_t> bytes;
            if (kind == "png")
                bytes = engine::ImageCodec::EncodePng(TestPicture());
            else if (kind == "jpeg")
                bytes = engine::ImageCodec::EncodeJpeg(TestPicture());
            else
                bytes = Pattern(500);
            res.set_content(std::string(bytes.begin(), bytes.end()), "image/" + kind);
        });
        m_server.set_logger([this](const Request& req, const Response&) {
            std::lock_guard lock(m_mutex);
            ++m_hits[req.path];
        });

        // One request per connection: the client keeps no idle connection
        // that would hold the server's stop() up to its keep-alive time-out.
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~TestHttpServer() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_cv.notify_all();
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int Hits(const std::string& path) {
        std::lock_guard lock(m_mutex);
        return m_hits[path];
    }

  private:
    bool Stopping() {
        std::lock_guard lock(m_mutex);
        return m_stopping;
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stopping = false;
    std::map<std::string, int> m_hits;
};

} // namespace nettest
