// "Download all" for a book of 10,000 videos against the loopback content
// server: the time from the reader's press (DataDownloader::DownloadAllVideos
// on the QR reader screen, on a local network) to the start of the first
// video transfer, which waits for the batch's space check and so for the
// size of every video. The baseline, in the same run: libcurl's multi
// interface alone sending the same 10,000 HEADs, 8 in flight at a time, as
// fast as it can.
//
// Counters per iteration (averaged):
//   first_transfer_s     press to the first transfer's start, in the app
//   curl_heads_s         the baseline's 10,000 HEADs
//   start_ratio          first_transfer_s over curl_heads_s (1 = no cost
//                        beyond the size queries themselves)
//   worst_frame_ms       the main thread's longest frame meanwhile (the
//                        screen's own frames with 10,000 rows count in it)
// Run: build/test/bench/bench_DownloadAllStart

#include "support/VideoScreens.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>
#include <vector>

using namespace engine;
using namespace videoscreens;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kVideos = 10000;

std::string VideoName(int i) {
    return "v" + std::to_string(i) + ".mp4";
}

std::size_t Discard(char*, std::size_t size, std::size_t n, void*) {
    return size * n;
}

// Seconds libcurl's multi interface takes for a HEAD of every name, 8 in
// flight at a time (each one that ends makes room for the next); -1 when
// one fails.
double CurlHeads(const LoopbackContent& content) {
    CURLM* multi = curl_multi_init();
    const auto start = Clock::now();
    int next = 0;
    int inFlight = 0;
    bool ok = true;
    auto add = [&] {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, content.Url(VideoName(next++)).c_str());
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Discard);
        curl_multi_add_handle(multi, easy);
        ++inFlight;
    };
    while (next < kVideos && inFlight < 8)
        add();
    while (inFlight > 0) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            ok &= msg->data.result == CURLE_OK;
            CURL* easy = msg->easy_handle;
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            --inFlight;
            if (next < kVideos)
                add();
        }
        if (inFlight > 0)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    curl_multi_cleanup(multi);
    return ok ? seconds : -1.0;
}

struct Result {
    double seconds = -1;
    double worstFrame = 0;
};

Result AppFirstTransfer(LoopbackContent& content, const std::vector<std::string>& names) {
    Result r;
    Harness h{HarnessOptions{.clock = eClockMode::WallClock}};
    ReachabilityOverride lan(eNetworkReachability::ReachableViaLocalAreaNetwork);
    AddScreens(h, VideoScreenOptions(content));
    EnterQRReader(h, MakeBook("Bench", names, false));
    const auto start = Clock::now();
    DataDownloader::Instance()->DownloadAllVideos();
    const auto deadline = start + std::chrono::seconds(120);
    while (Clock::now() < deadline) {
        const auto f0 = Clock::now();
        h.Step();
        r.worstFrame = std::max(r.worstFrame, std::chrono::duration<double>(Clock::now() - f0).count());
        if (h.Log().Has(eLogLevel::Info, "Video Does not exist. Downloading video")) {
            r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
    }
    DataDownloader::Instance()->CancelDownloadingVideos();
    h.RunFor([] { return false; }, 0.2);
    return r;
}

void DownloadAll_10000Videos_FirstTransfer_vs_curl_heads(benchmark::State& state) {
    LoopbackContent content;
    if (!content.Started()) {
        state.SkipWithError("the content server did not start");
        return;
    }
    ServeAppFiles(content);
    std::vector<std::string> names;
    for (int i = 0; i < kVideos; ++i) {
        names.push_back(VideoName(i));
        content.Write(names.back(), std::string(1000, 'v'));
    }
    double appTotal = 0, curlTotal = 0, worst = 0;
    for (auto _ : state) {
        const double curl = CurlHeads(content);
        const Result app = AppFirstTransfer(content, names);
        if (curl <= 0 || app.seconds <= 0) {
            state.SkipWithError("a size query or the first transfer did not come");
            return;
        }
        state.SetIterationTime(app.seconds);
        appTotal += app.seconds;
        curlTotal += curl;
        worst = std::max(worst, app.worstFrame);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_transfer_s"] = appTotal / n;
    state.counters["curl_heads_s"] = curlTotal / n;
    state.counters["start_ratio"] = appTotal / curlTotal;
    state.counters["worst_frame_ms"] = worst * 1000.0;
}

} // namespace

BENCHMARK(DownloadAll_10000Videos_FirstTransfer_vs_curl_heads)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
