// What the app costs while nothing on its screen changes: its CPU (all its
// threads, from /proc) over 10 s on the language screen, on the book list,
// and on the QR reader screen with a still picture (no code in it) as the
// camera, each in the real window, against the baselines measured in the
// same run:
//   - a bare SDL window of the same size that waits for events
//     (tests/e2e/BareWindow.cpp); the goal for the idle screens is at most
//     1.5x its CPU plus 1 % of a core;
//   - for the QR screen, that window plus the decodes the pacing allows
//     (5 a second, each timed here on the very picture the camera feed
//     delivers) and the picture's one upload (left out: it happens once).
// Cases run in turn, repeated (--benchmark_repetitions), at the default
// window size and at the phone's 1080 x 1920.
//
// Counters: cpu_pct (percent of one core), bare_pct, goal_pct, and for the
// QR screen decode_ms (one decode) and the expected decode share.
// Needs Xvfb and xdotool when there is no display.
// Run: build/release/bench/bench_IdleCpu

#include "AppProcess.h"

#include "QrEncoder.h"
#include "engine/core/Runtime.h"
#include "engine/io/ImageCodec.h"
#include "engine/media/CameraFeed.h"
#include "engine/media/QrDecoder.h"
#include "engine/testing/Harness.h"

#include "ContentServer.h"
#include "engine/testing/TempFolder.h"
#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <string>

using namespace engine;
using namespace qrcodes;

namespace {

constexpr double kMeasureSeconds = 10.0;
constexpr double kDecodesPerSecond = 5.0; // the QR reader's pacing

const std::string kApp = BC_APP_BINARY;
const std::string kBare = BC_BARE_WINDOW_BINARY;

struct Size {
    int width, height;
    std::string Text() const { return std::to_string(width) + "x" + std::to_string(height); }
};

const Size kSizes[] = {{540, 960}, {1080, 1920}};

enum class eScreen { Bare, Language, BookList, QrStill };

// The sample content on a loopback server of this process, and a picture
// without a code for the camera.
struct Setup {
    engine::TempFolder scratch{"bc-bench-idle"};
    bench::VirtualDisplay display{scratch.Path()};
    std::unique_ptr<contentserver::ContentServer> server;
    std::string picture;

    Setup() {
        contentserver::ServerOptions o;
        o.port = 0;
        o.root = std::filesystem::path(BC_GENERATED_CONTENT_DIR) / "files";
        o.log = [](const std::string&) {};
        server = std::make_unique<contentserver::ContentServer>(o);
        server->Start();
        const Texture frame = QrEncoder::CameraLikeFrame(1280, 720);
        picture = (scratch.Path() / "table.png").string();
        const auto png = ImageCodec::EncodePng(frame);
        std::ofstream(picture, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    bool Ok() const { return display.Ok() && server && !server->BaseUrl().empty(); }
};

Setup& TheSetup() {
    static Setup s;
    return s;
}

// Starts the program on `screen`; the window is ready and settled when it returns.
std::optional<bench::Child> Start(eScreen screen, Size size, std::string& error) {
    Setup& s = TheSetup();
    const auto dir = s.scratch.Path() / ("run-" + std::to_string(std::rand()));
    std::filesystem::create_directories(dir / "data");
    if (screen == eScreen::Bare) {
        bench::Child c({kBare, size.Text()}, dir / "out", dir / "err");
        if (bench::WaitForWindow(c.Pid(), s.scratch.Path(), "Bare Window").empty()) {
            error = "the bare window did not open";
            return std::nullopt;
        }
        bench::Sleep(1.0);
        return c;
    }
    const std::string base = s.server->BaseUrl();
    bench::Child c({kApp, "--window", size.Text(), "--data", (dir / "data").string(), "--language", "en",
                    "--content", base, "--probe", base + "booksData.json", "--network", "local", "--camera",
                    screen == eScreen::QrStill ? s.picture : "none"},
                   dir / "out", dir / "err");
    const std::string window = bench::WaitForWindow(c.Pid(), s.scratch.Path(), "Book Companion");
    if (window.empty()) {
        error = "the app's window did not open";
        return std::nullopt;
    }
    bench::Sleep(1.5);
    // Canvas points of the 1080 x 1920 layout, in window pixels.
    const auto at = [&](int x, int y) {
        bench::Click(window, x * size.width / 1080, y * size.height / 1920, s.scratch.Path());
    };
    if (screen == eScreen::BookList || screen == eScreen::QrStill) {
        at(540, 1520); // Start
        bench::Sleep(2.0);
    }
    if (screen == eScreen::QrStill) {
        at(540, 450); // the first card
        if (!c.WaitForLog("webcam found")) {
            error = "the QR reader screen did not open";
            return std::nullopt;
        }
        bench::Sleep(2.0);
    }
    if (!c.Alive()) {
        error = "the app ended";
        return std::nullopt;
    }
    return c;
}

double MeasureCoreShare(eScreen screen, Size size, std::string& error) {
    auto c = Start(screen, size, error);
    if (!c)
        return -1;
    return bench::CoreShare(*c, kMeasureSeconds);
}

// One decode of the picture as the camera feed delivers it for the window
// size, in seconds of this thread's CPU.
double DecodeSeconds(Size size) {
    Harness h{HarnessOptions{.clock = eClockMode::WallClock}};
    CameraFeed feed(CameraSource::ImageFile(TheSetup().picture), size.width, size.height);
    feed.Play();
    if (!h.RunFor([&] { return feed.PicturesCopied() > 0; }, 20.0))
        return -1;
    std::vector<std::uint8_t> pixels;
    feed.GetPixels32(pixels);
    const QrDecoder decoder;
    const auto cpu = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
    };
    constexpr int kRuns = 20;
    const double start = cpu();
    for (int i = 0; i < kRuns; ++i)
        benchmark::DoNotOptimize(decoder.Decode(pixels, feed.Width(), feed.Height()));
    return (cpu() - start) / kRuns;
}

void Idle(benchmark::State& state, eScreen screen) {
    const Size size = kSizes[state.range(0)];
    if (!TheSetup().Ok()) {
        state.SkipWithError("no display (Xvfb, xdotool) or no content server");
        return;
    }
    std::string error;
    double app = 0, bare = 0;
    for (auto _ : state) {
        // The baseline in the same moment, just before.
        bare = MeasureCoreShare(eScreen::Bare, size, error);
        app = MeasureCoreShare(screen, size, error);
        if (app < 0 || bare < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(kMeasureSeconds);
    }
    state.counters["cpu_pct"] = app * 100;
    state.counters["bare_pct"] = bare * 100;
    double goal = 1.5 * bare + 0.01;
    if (screen == eScreen::QrStill) {
        const double decode = DecodeSeconds(size);
        state.counters["decode_ms"] = decode * 1000;
        state.counters["decodes_pct"] = decode * kDecodesPerSecond * 100;
        goal = bare + decode * kDecodesPerSecond;
        state.counters["ratio_to_goal"] = goal > 0 ? app / goal : 0;
    }
    state.counters["goal_pct"] = goal * 100;
    state.counters["within_goal"] = app <= goal ? 1 : 0;
}

void IdleLanguageScreen(benchmark::State& s) {
    Idle(s, eScreen::Language);
}
void IdleBookList(benchmark::State& s) {
    Idle(s, eScreen::BookList);
}
void QrScreenStillPicture(benchmark::State& s) {
    Idle(s, eScreen::QrStill);
}

} // namespace

// Argument: 0 = 540 x 960 (the default window), 1 = 1080 x 1920 (a phone).
BENCHMARK(IdleLanguageScreen)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(IdleBookList)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(QrScreenStillPicture)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
