// The real durations of the app's time-outs, which the tests check with
// short ones: a request against a server that never answers, through
// HttpRequest with a 1-second time-out, the connectivity probe's first
// stage with its own 3-second time-out (DataDownloader::probeTimeoutSeconds) and
// the catalogue download with its 10 seconds (catalogueTimeoutSeconds), each
// against a bare libcurl easy transfer with the same time-out to the same
// stalled server, in the same run. A ratio of 1 means the time-out
// fires when libcurl's own does; frames go on meanwhile (worst_frame_ms).
// Run: build/release/bench/bench_Timeouts

#include "RatioReporter.h"
#include "support/CatalogueFiles.h"
#include "support/DeviceFiles.h"
#include "support/LoopbackContent.h"
#include "support/TestScreens.h"
#include "support/UiText.h"

#include "engine/net/HttpRequest.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A content server whose every answer waits a minute (until it stops).
LoopbackContent& StalledServer() {
    static const auto server = [] {
        auto s = std::make_unique<LoopbackContent>();
        s->Write("index.html", "<html>site</html>");
        s->Write("booksData.json", "[]");
        (*s)->SetFault("index.html", {.stall = 60s});
        (*s)->SetFault("booksData.json", {.stall = 60s});
        return s;
    }();
    return *server;
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// libcurl alone: one easy transfer with the time-out, body discarded.
void CurlEasyTimeout(benchmark::State& state, long milliseconds) {
    const std::string url = StalledServer().Url("index.html");
    for (auto _ : state) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, milliseconds);
        curl_easy_setopt(
            easy, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
        const auto start = Clock::now();
        const CURLcode rc = curl_easy_perform(easy);
        state.SetIterationTime(Seconds(start));
        curl_easy_cleanup(easy);
        if (rc != CURLE_OPERATION_TIMEDOUT) {
            state.SkipWithError("the baseline transfer did not time out");
            return;
        }
    }
}

void Baseline_CurlEasy_Timeout1s(benchmark::State& state) {
    CurlEasyTimeout(state, 1000);
}

void Baseline_CurlEasy_Timeout3s(benchmark::State& state) {
    CurlEasyTimeout(state, 3000);
}

void Baseline_CurlEasy_Timeout10s(benchmark::State& state) {
    CurlEasyTimeout(state, 10000);
}

void HttpRequest_Timeout1s(benchmark::State& state) {
    engine::Harness h{{.clock = engine::eClockMode::WallClock}};
    const std::string url = StalledServer().Url("index.html");
    double worstFrame = 0;
    for (auto _ : state) {
        auto r = engine::HttpRequest::Get(url);
        r->SetTimeout(1);
        const auto start = Clock::now();
        r->Send();
        while (!r->IsDone() && Seconds(start) < 30) {
            const auto f0 = Clock::now();
            h.Step();
            worstFrame = std::max(worstFrame, Seconds(f0));
            std::this_thread::sleep_for(1ms); // a paced frame loop, not a spinning one
        }
        state.SetIterationTime(Seconds(start));
        if (r->Result() != engine::eHttpResult::ConnectionError) {
            state.SkipWithError("the request did not time out");
            return;
        }
    }
    state.counters["worst_frame_ms"] = worstFrame * 1000.0;
}

// The probe's first stage on a public site that never answers: the whole
// probe, as the app runs it, until it says "no internet".
void DataDownloader_PublicProbeTimeout(benchmark::State& state) {
    LoopbackContent& site = StalledServer();
    engine::Harness h{{.clock = engine::eClockMode::WallClock}};
    AddScreens(
        h, {.dialogs = true,
            .content = ContentAddresses{site.Url("booksData.json"), site.BaseUrl(), site.Url("index.html")}});
    h.Load("LanguageSelectionScreen");
    h.Step();
    DataDownloader* dd = DataDownloader::Instance();
    double worstFrame = 0;
    for (auto _ : state) {
        std::string status;
        const auto start = Clock::now();
        auto handle =
            dd->StartTask(dd->CheckInternetConnection(false, [&](const std::string& s) { status = s; }));
        while (!handle.IsDone() && Seconds(start) < 30) {
            const auto f0 = Clock::now();
            h.Step();
            worstFrame = std::max(worstFrame, Seconds(f0));
            std::this_thread::sleep_for(1ms); // a paced frame loop, not a spinning one
        }
        state.SetIterationTime(Seconds(start));
        if (status != "no internet") {
            state.SkipWithError("the probe did not time out");
            return;
        }
    }
    state.counters["timeout_s"] = dd->probeTimeoutSeconds;
    state.counters["worst_frame_ms"] = worstFrame * 1000.0;
}

// The catalogue download from a server that never answers, as a pull runs
// it, until it gives up (and shows its error box).
void DataDownloader_CatalogueTimeout(benchmark::State& state) {
    LoopbackContent& server = StalledServer();
    engine::Harness h{{.clock = engine::eClockMode::WallClock}};
    AddScreens(h, {.dialogs = true,
                   .content = ContentAddresses{server.Url("booksData.json"), server.BaseUrl(),
                                               server.Url("index.html")}});
    h.Load("LanguageSelectionScreen");
    h.Step();
    DataDownloader* dd = DataDownloader::Instance();
    for (auto _ : state) {
        const auto start = Clock::now();
        auto handle = dd->StartTask(dd->DownloadBooksDataJSON());
        while (!handle.IsDone() && Seconds(start) < 60) {
            h.Step();
            std::this_thread::sleep_for(1ms);
        }
        state.SetIterationTime(Seconds(start));
        if (!handle.IsDone()) {
            state.SkipWithError("the catalogue download did not end");
            return;
        }
    }
    state.counters["timeout_s"] = dd->catalogueTimeoutSeconds;
}

} // namespace

BENCHMARK(Baseline_CurlEasy_Timeout1s)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(HttpRequest_Timeout1s)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_CurlEasy_Timeout3s)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(DataDownloader_PublicProbeTimeout)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_CurlEasy_Timeout10s)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DataDownloader_CatalogueTimeout)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.Add("HttpRequest 1 s time-out / libcurl's", "HttpRequest_Timeout1s/iterations:3/manual_time",
                 "Baseline_CurlEasy_Timeout1s/iterations:3/manual_time");
    reporter.Add("probe time-out / libcurl's 3 s",
                 "DataDownloader_PublicProbeTimeout/iterations:2/manual_time",
                 "Baseline_CurlEasy_Timeout3s/iterations:2/manual_time");
    reporter.Add("catalogue time-out / libcurl's 10 s",
                 "DataDownloader_CatalogueTimeout/iterations:1/manual_time",
                 "Baseline_CurlEasy_Timeout10s/iterations:1/manual_time");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
