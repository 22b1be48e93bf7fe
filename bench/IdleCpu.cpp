// What the app costs while nothing on its screen changes: its CPU (all its
// threads, the kernel's process CPU clock in nanoseconds) over 10 s on the
// language screen, on the book list, and on the QR reader screen with the
// default camera of a machine without one (the stand-in camera showing the
// open book's printed page, whose heading holds no code), each in the real
// window, against the baselines measured in the same run:
//   - a bare SDL window of the same size that waits for events
//     (tests/e2e/BareWindow.cpp); the goal for the idle screens is at most
//     1.5x its CPU plus 1 % of a core;
//   - for the QR screen, the paced decode loop: that window plus the decodes
//     the pacing allows (5 a second, each timed here on the very picture the
//     stand-in camera shows, with the reader's decoder); the goal is at most
//     1.3x. The picture's one copy and upload are left out (they happen once).
// Cases run in turn, the baseline just before the app, repeated
// (--benchmark_repetitions), at the default window size and at the phone's
// 1080 x 1920. The program exits 1 when a goal is missed.
//
// Counters: cpu_pct (percent of one core), bare_pct, goal_pct, ratio_to_goal
// (cpu over the goal: at most 1), and for the QR screen decode_ms (one
// decode), decodes_pct and ratio (cpu over the paced decode loop).
// Needs Xvfb and xdotool when there is no display.
// Run: build/release/bench/bench_IdleCpu

#include "AppProcess.h"

#include "RatioReporter.h"

#include "ContentServer.h"
#include "app/AppManager.h"
#include "catalogue/BookItem.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/media/QrDecoder.h"
#include "engine/testing/Harness.h"
#include "engine/testing/TempFolder.h"
#include "qr/QDispatcher.h"
#include "scenes/AppSettings.h"
#include "scenes/Screens.h"
#include "scenes/StandInCamera.h"
#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <string>

using namespace engine;

namespace {

constexpr double kMeasureSeconds = 10.0;
constexpr double kDecodesPerSecond = 5.0; // the QR reader's pacing
constexpr double kQrGoal = 1.3;           // the QR screen over the paced decode loop

const std::string kApp = BC_APP_BINARY;
const std::string kBare = BC_BARE_WINDOW_BINARY;

struct Size {
    int width, height;
    std::string Text() const { return std::to_string(width) + "x" + std::to_string(height); }
};

const Size kSizes[] = {{540, 960}, {1080, 1920}};

enum class eScreen { Bare, Language, BookList, QrStandIn };

const std::filesystem::path kContent = std::filesystem::path(BC_GENERATED_CONTENT_DIR) / "files";

// The sample content on a loopback server of this process.
struct Setup {
    engine::TempFolder scratch{"bc-bench-idle"};
    bench::VirtualDisplay display{scratch.Path()};
    std::unique_ptr<contentserver::ContentServer> server;

    Setup() {
        contentserver::ServerOptions o;
        o.port = 0;
        o.root = kContent;
        o.log = [](const std::string&) {};
        server = std::make_unique<contentserver::ContentServer>(o);
        server->Start();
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
                    screen == eScreen::QrStandIn ? "pages" : "none"},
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
    if (screen == eScreen::BookList || screen == eScreen::QrStandIn) {
        at(540, 1520); // Start
        bench::Sleep(2.0);
    }
    if (screen == eScreen::QrStandIn) {
        at(540, 450); // the first card
        if (!c.WaitForLog("webcam found")) {
            error = "the QR reader screen did not open";
            return std::nullopt;
        }
        if (!c.WaitForLog(" code(s)")) {
            error = "the stand-in camera did not read its pages";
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

// One decode of the picture the stand-in camera shows on the QR screen of
// the catalogue's first book (its first page's heading), with the reader's
// decoder, in seconds of this thread's CPU; -1 when it cannot be had.
double DecodeSeconds() {
    static double seconds = [] {
        Harness h{HarnessOptions{.clock = eClockMode::WallClock}};
        QDispatcher::Initialize();
        scenes::AppSettings settings;
        settings.cameraSource = scenes::AppSettings::kStandInCamera;
        settings.samplePagesFolder = (kContent.parent_path() / "pages").string();
        scenes::RegisterScreens(settings);
        h.Load("LanguageSelectionScreen");
        h.Step();
        const CatalogueReading catalogue = ReadCatalogueFile((kContent / "booksData.json").string());
        if (!catalogue.data || catalogue.data->books.empty())
            return -1.0;
        AppManager::Instance()->CurrentBook = catalogue.data->books.front();
        h.Load("QRReaderScene");
        h.Step(2);
        engine::Node* node = h.Find("StandInCamera");
        auto* camera = node ? node->GetComponent<scenes::StandInCamera>() : nullptr;
        if (!camera || !h.RunFor([&] { return camera->Ready() && !camera->View().IsEmpty(); }, 20))
            return -1.0;
        const Texture& view = camera->View();
        const QrDecoder decoder;
        const auto cpu = [] {
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
        };
        constexpr int kRuns = 20;
        const double start = cpu();
        for (int i = 0; i < kRuns; ++i)
            benchmark::DoNotOptimize(decoder.Decode(view.Pixels(), view.Width(), view.Height()));
        return (cpu() - start) / kRuns;
    }();
    return seconds;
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
    if (screen == eScreen::QrStandIn) {
        const double decode = DecodeSeconds();
        if (decode < 0) {
            state.SkipWithError("the stand-in camera's picture could not be had for the decode baseline");
            return;
        }
        const double loop = bare + decode * kDecodesPerSecond; // the paced decode loop
        state.counters["decode_ms"] = decode * 1000;
        state.counters["decodes_pct"] = decode * kDecodesPerSecond * 100;
        state.counters["ratio"] = app / loop;
        goal = kQrGoal * loop;
    }
    state.counters["goal_pct"] = goal * 100;
    state.counters["ratio_to_goal"] = app / goal;
}

void IdleLanguageScreen(benchmark::State& s) {
    Idle(s, eScreen::Language);
}
void IdleBookList(benchmark::State& s) {
    Idle(s, eScreen::BookList);
}
void QrScreenStandInCamera(benchmark::State& s) {
    Idle(s, eScreen::QrStandIn);
}

} // namespace

// Argument: 0 = 540 x 960 (the default window), 1 = 1080 x 1920 (a phone).
BENCHMARK(IdleLanguageScreen)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(IdleBookList)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(QrScreenStandInCamera)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    for (const char* size : {"0", "1"}) {
        const std::string suffix = std::string("/") + size + "/iterations:1/manual_time";
        const std::string shown = size[0] == '0' ? " (540x960)" : " (1080x1920)";
        reporter.CounterAtMost("language screen / (1.5x bare + 1 %)" + shown, "IdleLanguageScreen" + suffix,
                               "ratio_to_goal", 1.0);
        reporter.CounterAtMost("book list / (1.5x bare + 1 %)" + shown, "IdleBookList" + suffix,
                               "ratio_to_goal", 1.0);
        reporter.CounterAtMost("QR screen, stand-in camera / paced decode loop" + shown,
                               "QrScreenStandInCamera" + suffix, "ratio", kQrGoal);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ExitCode();
}
