// Start-up to the first frame: the app started on its language screen in a
// window of the default size, from its start until it logs its first frame
// drawn ("Frame drawn: ..."), against a minimal SDL2 window of the same size
// (tests/e2e/BareWindow.cpp), drawn once, timed the same way, once with the
// accelerated renderer and once with SDL's software one; the three in turn,
// each iteration, all cold (fresh processes on the same machine state). The
// goal: the app at most 1.3x the bare window with the kind of renderer the
// app chose (its log names it; BENCH_RENDERER=accelerated|software makes the
// app take one). Counters: app_ms, bare_ms (that bare window), ratio, and
// bare_accelerated_ms, bare_software_ms, ratio_bare_accelerated (medians of
// the iterations). BENCH_APP_BASELINE=PATH times another build of the program
// too (one of an earlier version, with its modules beside it), in the same
// turns: baseline_app_ms, and ratio_baseline_app (this build / that one).
// Needs Xvfb when there is no display. The program exits 1 when the goal is
// missed. Run: build/release/bench/bench_StartUp

#include "AppProcess.h"
#include "RatioReporter.h"

#include "engine/testing/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kApp = BC_APP_BINARY;
const std::string kBare = BC_BARE_WINDOW_BINARY;
constexpr double kGoal = 1.3;

// Seconds from the start of `args` to its "Frame drawn: " line, or -1.
double ToFirstFrame(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "data");
    const auto t0 = bench::Clock::now();
    bench::Child c(args, dir / "out", dir / "err");
    const auto deadline = t0 + std::chrono::seconds(20);
    while (bench::Clock::now() < deadline && c.Alive()) {
        if (c.LogHas("Frame drawn: "))
            return std::chrono::duration<double>(bench::Clock::now() - t0).count();
        bench::Sleep(0.002);
    }
    return -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

void StartUp_FirstFrame(benchmark::State& state) {
    static engine::TempFolder scratch{"bc-bench-startup"};
    static bench::VirtualDisplay display{scratch.Path()};
    if (!display.Ok()) {
        state.SkipWithError("no display (Xvfb)");
        return;
    }
    const char* baselineApp = std::getenv("BENCH_APP_BASELINE");
    std::vector<double> app, bareGl, bareSoftware, baseline;
    bool appSoftware = false;
    int run = 0;
    for (auto _ : state) {
        const auto dir = scratch.Path() / ("run-" + std::to_string(++run));
        const double b = ToFirstFrame({kBare, "540x960", "accelerated"}, dir / "bare");
        const double bs = ToFirstFrame({kBare, "540x960", "software"}, dir / "bare-software");
        const auto appArgs = [&](const std::string& program, const char* name) {
            std::vector<std::string> args = {
                program,      "--window", "540x960",   "--data", (dir / name / "data").string(),
                "--language", "en",       "--network", "none",   "--camera",
                "none"};
            for (const std::string& arg : bench::AppRendererArgs())
                args.push_back(arg);
            return args;
        };
        const double a = ToFirstFrame(appArgs(kApp, "app"), dir / "app");
        const double before =
            baselineApp ? ToFirstFrame(appArgs(baselineApp, "baseline"), dir / "baseline") : 0;
        if (a < 0 || b < 0 || bs < 0 || before < 0) {
            state.SkipWithError(a < 0        ? "the app drew no first frame"
                                : before < 0 ? "the baseline app drew no first frame"
                                             : "the bare window drew no first frame");
            return;
        }
        if (baselineApp)
            baseline.push_back(before);
        appSoftware = bench::FileHas(dir / "app" / "err", ", renderer software");
        app.push_back(a);
        bareGl.push_back(b);
        bareSoftware.push_back(bs);
        state.SetIterationTime(a);
    }
    const double bare = appSoftware ? Median(bareSoftware) : Median(bareGl);
    state.SetLabel(appSoftware ? "app drew in software" : "app drew accelerated");
    state.counters["app_ms"] = Median(app) * 1000;
    state.counters["bare_ms"] = bare * 1000;
    state.counters["ratio"] = Median(app) / bare;
    state.counters["bare_accelerated_ms"] = Median(bareGl) * 1000;
    state.counters["bare_software_ms"] = Median(bareSoftware) * 1000;
    state.counters["ratio_bare_accelerated"] = Median(app) / Median(bareGl);
    if (!baseline.empty()) {
        state.counters["baseline_app_ms"] = Median(baseline) * 1000;
        state.counters["ratio_baseline_app"] = Median(app) / Median(baseline);
    }
}

} // namespace

BENCHMARK(StartUp_FirstFrame)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.CounterAtMost("start-up to the first frame, app / bare SDL window",
                           "StartUp_FirstFrame/iterations:9/manual_time", "ratio", kGoal);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ExitCode();
}
