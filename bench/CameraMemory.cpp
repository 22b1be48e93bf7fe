// What a huge camera picture costs in memory: the app on the QR reader
// screen with an 8000 x 8000 picture (a JPEG without a code) as its camera,
// against the same with a 1280 x 720 picture, measured in turn in the same
// run. The camera feed scales a picture down to the size it asks for (the
// window's) before anything copies it, so the goal is at most 1.2x (settled;
// the program exits 1 above it).
//
// Counters: rss_MB (resident, settled on the screen), peak_MB (the
// high-water mark, which includes the decoder's full-size picture while it
// is being scaled), and the 8000 x 8000 case's ratios to the 1280 x 720 one.
// Needs Xvfb and xdotool when there is no display.
// Run: build/release/bench/bench_CameraMemory

#include "AppProcess.h"
#include "RatioReporter.h"

#include "QrEncoder.h"
#include "engine/io/ImageCodec.h"

#include "ContentServer.h"
#include "engine/testing/TempFolder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace engine;
using namespace qrcodes;

namespace {

const std::string kApp = BC_APP_BINARY;

struct Setup {
    engine::TempFolder scratch{"bc-bench-camera"};
    bench::VirtualDisplay display{scratch.Path()};
    std::unique_ptr<contentserver::ContentServer> server;
    std::map<int, std::string> pictures; // by side: 720 (1280 x 720), 8000 (8000 x 8000)

    Setup() {
        contentserver::ServerOptions o;
        o.port = 0;
        o.root = std::filesystem::path(BC_GENERATED_CONTENT_DIR) / "files";
        o.log = [](const std::string&) {};
        server = std::make_unique<contentserver::ContentServer>(o);
        server->Start();
        for (auto [key, w, h] : {std::tuple{720, 1280, 720}, std::tuple{8000, 8000, 8000}}) {
            const auto jpeg = ImageCodec::EncodeJpeg(QrEncoder::CameraLikeFrame(w, h), 85);
            const auto path = scratch.Path() / ("picture-" + std::to_string(key) + ".jpg");
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
            if (!jpeg.empty())
                pictures[key] = path.string();
        }
    }
    bool Ok() const { return display.Ok() && server && pictures.size() == 2; }
};

Setup& TheSetup() {
    static Setup s;
    return s;
}

struct Memory {
    double rss = -1;
    double peak = -1;
};

Memory OnQrScreen(const std::string& picture, std::string& error) {
    Setup& s = TheSetup();
    const auto dir = s.scratch.Path() / ("run-" + std::to_string(std::rand()));
    std::filesystem::create_directories(dir / "data");
    const std::string base = s.server->BaseUrl();
    bench::Child app({kApp, "--window", "540x960", "--data", (dir / "data").string(), "--language", "en",
                      "--content", base, "--probe", base + "booksData.json", "--network", "local", "--camera",
                      picture},
                     dir / "out", dir / "err");
    const std::string window = bench::WaitForWindow(app.Pid(), s.scratch.Path(), "Book Companion");
    if (window.empty()) {
        error = "the app's window did not open";
        return {};
    }
    bench::Sleep(1.5);
    bench::Click(window, 270, 760, s.scratch.Path()); // Start
    bench::Sleep(2.0);
    bench::Click(window, 270, 225, s.scratch.Path()); // the first card
    if (!app.WaitForLog("camera: playing")) {
        error = "the QR reader screen did not start its camera";
        return {};
    }
    bench::Sleep(4.0);
    if (!app.Alive()) {
        error = "the app ended";
        return {};
    }
    return {app.ResidentMb("VmRSS"), app.ResidentMb("VmHWM")};
}

void CameraPicture_8000_vs_1280x720(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.Ok()) {
        state.SkipWithError("no display, content server or pictures");
        return;
    }
    std::string error;
    Memory small, big;
    for (auto _ : state) {
        small = OnQrScreen(s.pictures[720], error);
        big = OnQrScreen(s.pictures[8000], error);
        if (small.rss < 0 || big.rss < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(1);
    }
    state.counters["rss_720_MB"] = small.rss;
    state.counters["rss_8000_MB"] = big.rss;
    state.counters["rss_ratio"] = big.rss / small.rss;
    state.counters["peak_720_MB"] = small.peak;
    state.counters["peak_8000_MB"] = big.peak;
    state.counters["peak_ratio"] = big.peak / small.peak;
}

} // namespace

BENCHMARK(CameraPicture_8000_vs_1280x720)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.CounterAtMost("resident, 8000x8000 picture / 1280x720",
                           "CameraPicture_8000_vs_1280x720/iterations:1/manual_time", "rss_ratio", 1.2);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ExitCode();
}
