// What laying a text out into lines costs, next to the calls it is made of
// and the work that follows it. The same four paragraphs (Russian, Uzbek,
// English, Japanese, each a few lines long at 300 pixels) are:
//   LayOut       laid out with LayOutLines, measured with the real fonts;
//   Libunibreak  given to libunibreak alone (the break opportunities only);
//   Rasterise    drawn line by line by SDL_ttf (what the renderer does with
//                the lines, once per text, before it caches the picture).
// The ratios at the end: layout / libunibreak, layout / rasterising.

#include "RatioReporter.h"

#include "engine/render/sdl/SdlFontLibrary.h"
#include "engine/render/sdl/TextWrap.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <linebreak.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

struct Sample {
    eFont font;
    std::string text;
};

const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = {
        {eFont::Regular,
         "Вместе с юным Тимуром и его верблюдом Баходиром пройдите от одного караван-сарая до "
         "другого и посмотрите, как древний Самарканд оживает на страницах книги."},
        {eFont::Regular,
         "Boyqush Orbita issiq Quyoshdan muzdek Neptungacha uchib boradi va yosh kitobxonlarga "
         "har bir sayyora haqida bittadan hayratlanarli fakt aytib beradi."},
        {eFont::Regular,
         "Orbit Owl flies from the hot Sun to icy Neptune and tells young readers one surprising "
         "fact about every planet, with a QR code on every page."},
        {eFont::Japanese,
         "フクロウのオービットが、熱い太陽から氷の海王星まで飛びながら、惑星ごとにびっくりするような"
         "事実をひとつずつ教えてくれます。"},
    };
    return samples;
}

constexpr int kWidth = 300;
constexpr int kPixelSize = 18;

struct Fonts {
    Fonts() {
        TTF_Init();
        library = std::make_unique<SdlFontLibrary>();
    }
    ~Fonts() {
        library.reset();
        TTF_Quit();
    }
    TextMeasure Measure(eFont font) {
        TTF_Font* f = library->Get(font, kPixelSize);
        return [f](std::string_view s) {
            int w = 0, h = 0;
            return f && TTF_SizeUTF8(f, std::string(s).c_str(), &w, &h) == 0 ? w : 0;
        };
    }
    std::unique_ptr<SdlFontLibrary> library;
};

Fonts& TheFonts() {
    static Fonts fonts;
    return fonts;
}

void BM_LayOut(benchmark::State& state) {
    Fonts& fonts = TheFonts();
    TextBox box;
    box.width = kWidth;
    box.maxLines = 4;
    std::size_t lines = 0;
    for (auto _ : state)
        for (const Sample& s : Samples()) {
            auto laid = LayOutLines(s.text, box, fonts.Measure(s.font));
            lines += laid.size();
            benchmark::DoNotOptimize(laid);
        }
    state.counters["lines"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LayOut);

void BM_Libunibreak(benchmark::State& state) {
    init_linebreak();
    std::vector<char> breaks;
    for (auto _ : state)
        for (const Sample& s : Samples()) {
            breaks.resize(s.text.size());
            set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(s.text.data()), s.text.size(),
                                s.font == eFont::Japanese ? "ja" : "ru", breaks.data());
            benchmark::DoNotOptimize(breaks.data());
        }
}
BENCHMARK(BM_Libunibreak);

void BM_Rasterise(benchmark::State& state) {
    Fonts& fonts = TheFonts();
    TextBox box;
    box.width = kWidth;
    box.maxLines = 4;
    std::vector<std::pair<TTF_Font*, std::vector<std::string>>> laid;
    for (const Sample& s : Samples())
        laid.push_back(
            {fonts.library->Get(s.font, kPixelSize), LayOutLines(s.text, box, fonts.Measure(s.font))});
    for (auto _ : state)
        for (const auto& [font, lines] : laid)
            for (const std::string& line : lines) {
                SDL_Surface* surface =
                    TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
                benchmark::DoNotOptimize(surface);
                SDL_FreeSurface(surface);
            }
}
BENCHMARK(BM_Rasterise);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.Add("layout / libunibreak alone", "BM_LayOut", "BM_Libunibreak");
    reporter.Add("layout / rasterising the lines", "BM_LayOut", "BM_Rasterise");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
