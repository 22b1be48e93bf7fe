// What drawing less buys: presenting a book-list-like frame (cards with
// icons and texts in a clipped list) in which only a loading spinner's lead
// dot moved, redrawing only the changed part of the kept picture, against
// drawing the same frames whole (the baseline), on the same OpenGL
// renderer of SDL's offscreen driver.
// The time measured is the process's CPU per present (all its threads, the
// software renderer's included); wall_us is the wall time per present, and
// partial_share the share of presents that redrew a part.
// Run: build/release/bench/bench_PartialRedraw  (ratios printed at the end;
// medians with --benchmark_repetitions)

#include "RatioReporter.h"

#include "engine/render/sdl/SdlBackend.h"
#include "support/SdlTestWindow.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

using namespace engine;

namespace {

constexpr int kW = 540;
constexpr int kH = 960;

std::unique_ptr<SdlBackend> OpenWindow(eRedraw redraw) {
    return test::OpenOffscreenWindow(
        {.width = kW, .height = kH, .renderer = eRendererKind::Accelerated, .redraw = redraw});
}

TexturePtr Icon(int seed) {
    auto t = std::make_shared<Texture>(256, 256);
    auto& px = t->MutablePixels();
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = static_cast<std::uint8_t>(i * 7 + seed * 50);
        px[i + 1] = static_cast<std::uint8_t>(i / 1024 + seed * 30);
        px[i + 2] = static_cast<std::uint8_t>(seed * 80);
        px[i + 3] = 255;
    }
    return t;
}

DrawList BookList(int lead) {
    static const TexturePtr icons[] = {Icon(1), Icon(2), Icon(3), Icon(4), Icon(5)};
    DrawList l;
    l.Clear(kW, kH);
    l.commands.push_back(test::Fill({0, 0, kW, kH}, Color::Rgb(251, 246, 238)));
    l.commands.push_back(test::Fill({0, 0, kW, 60}, Color::Rgb(31, 111, 120)));
    l.commands.push_back(test::Label({80, 15, 380, 30}, "Books", 26, eTextAlign::UpperLeft));
    const Rect view{0, 60, kW, kH - 60};
    for (int i = 0; i < 7; ++i) {
        const float y = 70 + i * 130.0f;
        l.commands.push_back(test::Clipped(test::Fill({10, y, 520, 120}, {1, 1, 1, 1}, 10), view));
        l.commands.push_back(test::Clipped(
            test::Picture(DrawCommand::eKind::Texture, {20, y + 10, 90, 100}, icons[i % 5]), view));
        for (int line = 0; line < 3; ++line) {
            const std::string line0 = "Book " + std::to_string(i);
            l.commands.push_back(
                test::Clipped(test::Label({125, y + 10 + line * 34, 390, 30},
                                          line == 0 ? line0 : "A line of the book's description", 20,
                                          eTextAlign::UpperLeft),
                              view));
        }
    }
    // The loading spinner over the list, its lead dot at `lead`.
    l.commands.push_back(test::Fill({170, 380, 200, 200}, {1, 1, 1, 1}, 16));
    for (int i = 0; i < 10; ++i) {
        const float a = i * 6.2831853f / 10;
        Color c = Color::Rgb(224, 108, 47);
        c.a = 1.0f - static_cast<float>((lead - i + 10) % 10) / 10 * 0.85f;
        l.commands.push_back(test::Fill({266 + 40 * std::sin(a), 476 - 40 * std::cos(a), 9, 9}, c, 4.5f));
    }
    return l;
}

void Run(benchmark::State& state, eRedraw redraw) {
    auto backend = OpenWindow(redraw);
    if (!backend) {
        state.SkipWithError("no offscreen window");
        return;
    }
    std::vector<DrawList> frames;
    for (int lead = 0; lead < 10; ++lead)
        frames.push_back(BookList(lead));
    backend->Present(frames[9]);
    const auto cpu = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
    };
    int n = 0;
    double wall = 0;
    for (auto _ : state) {
        const double before = cpu();
        const auto start = std::chrono::steady_clock::now();
        backend->Present(frames[static_cast<std::size_t>(n++ % 10)]);
        wall += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime((cpu() - before) / 1e6);
    }
    state.counters["wall_us"] = wall / static_cast<double>(state.iterations());
    state.counters["partial_share"] =
        static_cast<double>(backend->PartialPresents()) / static_cast<double>(state.iterations());
}

void SpinnerTick_RedrawChanges(benchmark::State& s) {
    Run(s, eRedraw::Changed);
}
void SpinnerTick_RedrawWhole(benchmark::State& s) {
    Run(s, eRedraw::Whole);
}

} // namespace

BENCHMARK(SpinnerTick_RedrawChanges)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SpinnerTick_RedrawWhole)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.Add("spinner tick, process CPU: redraw the change / redraw whole",
                 "SpinnerTick_RedrawChanges/manual_time", "SpinnerTick_RedrawWhole/manual_time");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
