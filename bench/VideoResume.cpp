// A 256 MB video whose download is cut at half and resumed, through the
// app's video download (DataDownloader on the QR reader screen), against a
// fresh download of it by the app and against `curl -o` of the same file
// from the same loopback content server, all in the same run. curl runs as
// a child process of the benchmark (posix_spawn), not through a shell.
//
// Counters per iteration (averaged):
//   resumed_bytes_ratio  bytes the server sent for the resumed transfer over
//                        the bytes of a fresh download (goal: at most 0.55)
//   throughput_ratio     the resumed transfer's MB/s over curl's MB/s for
//                        the whole file (goal: at least 0.9)
//   fresh_ratio          the fresh download's MB/s over curl's
//   resumed_MBps, fresh_MBps, curl_MBps
// Run: build/test/bench/bench_VideoResume
// The file is made in a temporary folder at run time and removed afterwards.

#include "CurlBaseline.h"
#include "engine/testing/TempFolder.h"
#include "support/VideoScreens.h"

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace engine;
using namespace videoscreens;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t kFileBytes = 256ull << 20;
const char* kName = "big.mp4";

// One download batch of `kName` on a screen of its own; the seconds it took
// and whether the video is whole on the device afterwards.
struct Batch {
    double seconds = 0;
    bool whole = false;
};

Batch RunBatch(Harness& h) {
    Batch b;
    bool finished = false;
    const auto id =
        DataDownloader::VideoFinishedDownloading.AddListener([&](const std::string&) { finished = true; });
    const auto start = Clock::now();
    DataDownloader::Instance()->DownloadVideo(kName);
    const auto deadline = start + std::chrono::seconds(120);
    while (!finished && Clock::now() < deadline)
        h.Step();
    b.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    DataDownloader::VideoFinishedDownloading.RemoveListener(id);
    std::error_code ec;
    b.whole = std::filesystem::file_size(Files::ToLocalPath(DevicePath(kName)), ec) == kFileBytes;
    return b;
}

std::uint64_t BytesOfLastGet(const LoopbackContent& content) {
    const auto gets = content.Gets(kName);
    return gets.empty() ? 0 : gets.back().second;
}

void VideoResume_256MB_cutAtHalf_vs_fresh_and_curl(benchmark::State& state) {
    LoopbackContent content;
    if (!content.Started()) {
        state.SkipWithError("the content server did not start");
        return;
    }
    ServeAppFiles(content);
    bench::MakeFile(content.Root() / kName, kFileBytes);
    const engine::TempFolder curlFolder("bc-bench-curl");
    const auto curlOut = curlFolder / "big.mp4";
    ReachabilityOverride lan(eNetworkReachability::ReachableViaLocalAreaNetwork);
    double curlTotal = 0, freshTotal = 0, resumedTotal = 0;
    double freshBytes = 0, resumedBytes = 0;
    for (auto _ : state) {
        const double curlSeconds = bench::CurlDownload(content.Url(kName), curlOut, kFileBytes);

        // A fresh download by the app.
        Batch fresh;
        {
            Harness h{HarnessOptions{.clock = eClockMode::WallClock}};
            AddScreens(h, VideoScreenOptions(content));
            EnterQRReader(h, MakeBook("Bench", {kName}, false));
            fresh = RunBatch(h);
        }
        const std::uint64_t freshSent = BytesOfLastGet(content);

        // Cut at half (no automatic retry), then the same download again.
        Batch resumed;
        std::uint64_t resumedSent = 0;
        {
            Harness h{HarnessOptions{.clock = eClockMode::WallClock}};
            AddScreens(h, VideoScreenOptions(content));
            EnterQRReader(h, MakeBook("Bench", {kName}, false));
            DataDownloader::Instance()->videoRetryPauses = {};
            content->SetFault(kName, {.dropAfterBytes = kFileBytes / 2, .onlyFirstGets = 1});
            const Batch cut = RunBatch(h);
            if (cut.whole) {
                state.SkipWithError("the cut download ended whole");
                return;
            }
            resumed = RunBatch(h);
            resumedSent = BytesOfLastGet(content);
        }
        if (curlSeconds <= 0 || !fresh.whole || !resumed.whole) {
            state.SkipWithError("a download failed");
            return;
        }
        state.SetIterationTime(resumed.seconds);
        curlTotal += curlSeconds;
        freshTotal += fresh.seconds;
        resumedTotal += resumed.seconds;
        freshBytes += static_cast<double>(freshSent);
        resumedBytes += static_cast<double>(resumedSent);
    }
    const double mb = static_cast<double>(kFileBytes) / (1 << 20);
    const double n = static_cast<double>(state.iterations());
    const double curlMBps = mb * n / curlTotal;
    const double resumedMBps = resumedBytes / (1 << 20) / resumedTotal;
    const double freshMBps = freshBytes / (1 << 20) / freshTotal;
    state.counters["resumed_bytes_ratio"] = resumedBytes / freshBytes;
    state.counters["throughput_ratio"] = resumedMBps / curlMBps;
    state.counters["fresh_ratio"] = freshMBps / curlMBps;
    state.counters["resumed_MBps"] = resumedMBps;
    state.counters["fresh_MBps"] = freshMBps;
    state.counters["curl_MBps"] = curlMBps;
}

} // namespace

BENCHMARK(VideoResume_256MB_cutAtHalf_vs_fresh_and_curl)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    const std::string run = "VideoResume_256MB_cutAtHalf_vs_fresh_and_curl/iterations:3/manual_time";
    reporter.CounterAtMost("bytes sent for the resume / a fresh download", run, "resumed_bytes_ratio", 0.55);
    reporter.CounterAtLeast("resumed throughput, app / curl", run, "throughput_ratio", 0.9);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ExitCode();
}
