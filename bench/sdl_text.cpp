// What the text cache buys: presenting a text-heavy frame that stays the
// same (the steady UI) against the same frame whose texts all change every
// time, so each one is laid out and rasterised again (the baseline).
// Prints the ratio of the two at the end (of the medians when run with
// --benchmark_repetitions). Each present draws the whole frame, as a frame
// that changed does.

#include "RatioReporter.h"

#include "engine/render/sdl/SdlBackend.h"
#include "support/SdlTestWindow.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace engine;

namespace {

std::unique_ptr<SdlBackend> OpenWindow() {
    return test::OpenOffscreenWindow({.renderer = eRendererKind::Software, .redraw = eRedraw::Whole});
}

DrawList CatalogueFrame(const std::string& suffix) {
    static const char* kTitles[] = {"Книга-компаньон", "Kitob yoʻldoshi", "Book Companion", "本の友達"};
    DrawList list;
    list.Clear(540, 960);
    for (int i = 0; i < 24; ++i) {
        DrawCommand c;
        c.kind = DrawCommand::eKind::Text;
        c.rect = {20, 40.0f * i, 500, 40};
        c.text = std::string(kTitles[i % 4]) + " " + std::to_string(i) + suffix;
        c.style.font = i % 4 == 3 ? eFont::Japanese : eFont::Regular;
        c.style.size = 28;
        c.style.align = eTextAlign::MiddleLeft;
        c.color = c.style.color;
        list.commands.push_back(std::move(c));
    }
    return list;
}

void BM_SteadyTextFrame(benchmark::State& state) {
    auto backend = OpenWindow();
    if (!backend) {
        state.SkipWithError("no SDL window");
        return;
    }
    const DrawList frame = CatalogueFrame("");
    backend->Present(frame);
    for (auto _ : state)
        backend->Present(frame);
}
BENCHMARK(BM_SteadyTextFrame);

void BM_UncachedTextFrame(benchmark::State& state) {
    auto backend = OpenWindow();
    if (!backend) {
        state.SkipWithError("no SDL window");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const DrawList frame = CatalogueFrame(" #" + std::to_string(n++));
        state.ResumeTiming();
        backend->Present(frame);
    }
}
BENCHMARK(BM_UncachedTextFrame);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.Add("steady text frame / rasterising every text (baseline)", "BM_SteadyTextFrame",
                 "BM_UncachedTextFrame");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
