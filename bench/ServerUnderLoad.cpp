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
#include "support/RawClient.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

using servertest::ConnectLoopback;

// Sends `request` and reads until the server closes; false after 10 s.
bool Exchange(int fd, const std::string& request) {
    return servertest::SendAll(fd, request) && servertest::ReadToClose(fd, std::chrono::seconds(10));
}

// Seconds for one plain request; -1 when it fails.
double PlainRequest(int port) {
    const auto start = Clock::now();
    const int fd = ConnectLoopback(port);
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
            const int fd = ConnectLoopback(port);
            const std::string half = "GET /public/files/page.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Ag";
            if (fd >= 0)
                servertest::SendAll(fd, half);
            slow.push_back(fd);
        }
        std::vector<std::thread> ranges;
        std::atomic<int> connected{0};
        for (int i = 0; i < 200; ++i)
            ranges.emplace_back([port, i, &connected] {
                const int fd = ConnectLoopback(port);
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
