// A 256 MB video downloaded from the loopback content server through the
// app's video download (DataDownloader::DownloadVideo on the QR reader
// screen, progress panel and all), against `curl -o` of the same file from
// the same server in the same run (curl started as a direct child, no
// shell, timed from its start to its exit).
//
// Counters per iteration (averaged):
//   throughput_ratio    app MB/s over curl MB/s (1 = as fast as curl)
//   app_MBps, curl_MBps
//   worst_frame_ms      the main thread's longest frame during the download
//   rss_growth_MB       the process's resident high-water mark during the
//                       download minus its resident size before it: must
//                       stay far below the file size (the body is streamed
//                       to a file, never held in memory)
//   file_MB             the file's size
// Goals: throughput at least 0.9x curl's, resident growth at most 64 MB (a
// quarter of the file); the program exits 1 when one is missed.
// Run: build/dev/bench/bench_VideoDownload
// The file is made in a temporary folder at run time and removed afterwards.

#include "CurlBaseline.h"
#include "engine/testing/TempFolder.h"
#include "support/VideoScreens.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace engine;
using namespace videoscreens;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t kFileBytes = 256ull << 20;

// Kilobytes of a /proc/self/status line ("VmRSS", "VmHWM").
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Resets the resident high-water mark to the current resident size.
bool ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return static_cast<bool>(out.flush());
}

struct Result {
    double seconds = 0;
    double worstFrame = 0;
    double rssGrowthMb = 0;
    bool ok = false;
};

Result AppDownload(LoopbackContent& content, const std::string& name) {
    Result r;
    Harness h{HarnessOptions{.clock = eClockMode::WallClock}};
    ReachabilityOverride lan(eNetworkReachability::ReachableViaLocalAreaNetwork);
    AddScreens(h, VideoScreenOptions(content));
    EnterQRReader(h, MakeBook("Bench", {name}, false));
    bool finished = false;
    const auto id =
        DataDownloader::VideoFinishedDownloading.AddListener([&](const std::string&) { finished = true; });

    const long rssBefore = StatusKb("VmRSS");
    const bool peakReset = ResetPeak();
    const auto start = Clock::now();
    DataDownloader::Instance()->DownloadVideo(name);
    const auto deadline = start + std::chrono::seconds(120);
    while (!finished && Clock::now() < deadline) {
        const auto f0 = Clock::now();
        h.Step();
        r.worstFrame = std::max(r.worstFrame, std::chrono::duration<double>(Clock::now() - f0).count());
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long peak = StatusKb("VmHWM");
    r.rssGrowthMb = peakReset ? static_cast<double>(peak - rssBefore) / 1024.0 : -1.0;
    DataDownloader::VideoFinishedDownloading.RemoveListener(id);
    std::error_code ec;
    r.ok = finished && std::filesystem::file_size(Files::ToLocalPath(DevicePath(name)), ec) == kFileBytes;
    return r;
}

void VideoDownload_256MB_vs_curl(benchmark::State& state) {
    LoopbackContent content;
    if (!content.Started()) {
        state.SkipWithError("the content server did not start");
        return;
    }
    ServeAppFiles(content);
    bench::MakeFile(content.Root() / "big.mp4", kFileBytes);
    const engine::TempFolder curlFolder("bc-bench-curl");
    const auto curlOut = curlFolder / "big.mp4";
    double appTotal = 0, curlTotal = 0, worst = 0, growth = 0;
    for (auto _ : state) {
        const double curlSeconds = bench::CurlDownload(content.Url("big.mp4"), curlOut, kFileBytes);
        const Result app = AppDownload(content, "big.mp4");
        if (curlSeconds <= 0 || !app.ok) {
            state.SkipWithError("a download failed");
            return;
        }
        state.SetIterationTime(app.seconds);
        appTotal += app.seconds;
        curlTotal += curlSeconds;
        worst = std::max(worst, app.worstFrame);
        growth = std::max(growth, app.rssGrowthMb);
    }
    const double mb = static_cast<double>(kFileBytes) / (1 << 20);
    const double n = static_cast<double>(state.iterations());
    state.counters["app_MBps"] = mb * n / appTotal;
    state.counters["curl_MBps"] = mb * n / curlTotal;
    state.counters["throughput_ratio"] = curlTotal / appTotal;
    state.counters["worst_frame_ms"] = worst * 1000.0;
    state.counters["rss_growth_MB"] = growth;
    state.counters["file_MB"] = mb;
    state.SetBytesProcessed(static_cast<std::int64_t>(kFileBytes) * state.iterations());
}

} // namespace

BENCHMARK(VideoDownload_256MB_vs_curl)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    const std::string run = "VideoDownload_256MB_vs_curl/iterations:3/manual_time";
    reporter.CounterAtLeast("download throughput, app / curl", run, "throughput_ratio", 0.9);
    reporter.CounterAtMost("resident growth during the download, MB", run, "rss_growth_MB", 64.0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ExitCode();
}
