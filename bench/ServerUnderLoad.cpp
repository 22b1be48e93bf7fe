// The content server with slow clients: the time a plain request takes
// while twenty connections hold half a request head each and two hundred
// range requests are answered at once, against the same request on the
// idle server in the same run.
//
// Counters per iteration (averaged):
//   loaded_ms      the plain request under that load
//   idle_ms        the plain request on the idle server
//   load_ratio     loaded_ms over idle_ms
// Bounded: 221 loopback connections per iteration.
// Run: build/test/bench/bench_ServerUnderLoad

#include "ContentServer.h"
#include "engine/testing/TempFolder.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

int Connect(int port) {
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

// Sends `request` and reads until the server closes; false after 10 s.
bool Exchange(int fd, const std::string& request) {
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    char buffer[16384];
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
    return false;
}

// Seconds for one plain request; -1 when it fails.
double PlainRequest(int port) {
    const auto start = Clock::now();
    const int fd = Connect(port);
    const bool ok = fd >= 0 && Exchange(fd, "GET /public/files/page.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    if (fd >= 0)
        ::close(fd);
    return ok ? std::chrono::duration<double>(Clock::now() - start).count() : -1.0;
}

void PlainRequest_With20SlowClientsAnd200Ranges_vs_idle(benchmark::State& state) {
    const engine::TempFolder folder("bc-bench-server");
    std::ofstream(folder / "page.txt") << "a plain page";
    std::ofstream(folder / "video.mp4", std::ios::binary) << std::string(1 << 20, 'v');
    contentserver::ContentServer server({.port = 0, .root = folder.Path(), .log = [](const std::string&) {}});
    if (!server.Start()) {
        state.SkipWithError("the content server did not start");
        return;
    }
    const int port = server.Port();
    double loadedTotal = 0, idleTotal = 0;
    for (auto _ : state) {
        const double idle = PlainRequest(port);
        std::vector<int> slow;
        for (int i = 0; i < 20; ++i) {
            const int fd = Connect(port);
            const std::string half = "GET /public/files/page.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Ag";
            if (fd >= 0)
                ::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
            slow.push_back(fd);
        }
        std::vector<std::thread> ranges;
        std::atomic<int> connected{0};
        for (int i = 0; i < 200; ++i)
            ranges.emplace_back([port, i, &connected] {
                const int fd = Connect(port);
                ++connected;
                if (fd < 0)
                    return;
                const int first = i * 4096;
                Exchange(fd, "GET /public/files/video.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=" +
                                 std::to_string(first) + "-" + std::to_string(first + 4095) + "\r\n\r\n");
                ::close(fd);
            });
        // Timed once the range requests are on their way.
        for (int k = 0; k < 500 && connected < 200; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double loaded = PlainRequest(port);
        for (auto& t : ranges)
            t.join();
        for (int fd : slow)
            if (fd >= 0)
                ::close(fd);
        if (idle <= 0 || loaded <= 0) {
            state.SkipWithError("a plain request failed");
            return;
        }
        state.SetIterationTime(loaded);
        loadedTotal += loaded;
        idleTotal += idle;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["loaded_ms"] = loadedTotal / n * 1000.0;
    state.counters["idle_ms"] = idleTotal / n * 1000.0;
    state.counters["load_ratio"] = loadedTotal / idleTotal;
    server.Stop();
}

} // namespace

BENCHMARK(PlainRequest_With20SlowClientsAnd200Ranges_vs_idle)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
