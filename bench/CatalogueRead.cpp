// Reading a 1,000-book catalogue into records (ReadBooksData: parse, check
// and map every book) against the baseline of parsing the same text with
// nlohmann::json alone. Run: build/dev/bench/bench_CatalogueRead. The
// counter x_parse of ReadBooksData is its time per read over the baseline's,
// measured in the same run.

#include "catalogue/BookItem.h"
#include "support/CatalogueScreens.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace {

const std::string& Catalogue() {
    static const std::string text = [] {
        std::vector<TestBook> books;
        const std::string base = "http://127.0.0.1:4000/public/files/";
        for (int i = 0; i < 1000; ++i) {
            const std::string id = "Book number " + std::to_string(i);
            books.push_back(
                {id,
                 base + "icon_" + std::to_string(i) + ".jpg",
                 "本 " + std::to_string(i),
                 {"video_" + std::to_string(i) + "_01.mp4", "video_" + std::to_string(i) + "_02.mp4",
                  "video_" + std::to_string(i) + "_03.mp4"}});
        }
        return CatalogueJson(books);
    }();
    return text;
}

double SecondsPer(const std::function<void()>& f, int times) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / times;
}

// The baseline's time per parse, measured once.
double BaselineSeconds() {
    static const double s = SecondsPer(
        [] {
            auto j = nlohmann::json::parse(Catalogue());
            benchmark::DoNotOptimize(j);
        },
        30);
    return s;
}

void Baseline_NlohmannParse(benchmark::State& state) {
    const std::string& text = Catalogue();
    for (auto _ : state) {
        auto j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ReadBooksData_1000Books(benchmark::State& state) {
    const std::string& text = Catalogue();
    const double baseline = BaselineSeconds();
    std::size_t books = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto data = ReadBooksData(text);
        books = data ? data->books.size() : 0;
        benchmark::DoNotOptimize(data);
    }
    const double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                       static_cast<double>(state.iterations());
    state.counters["books"] = static_cast<double>(books);
    state.counters["x_parse"] = per / baseline;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(Baseline_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadBooksData_1000Books)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
