// Reading a catalogue of 100 to 50,000 books into records (ReadCatalogue:
// parse, check every member, map every book, note every book left out)
// against two baselines in the same run:
//   SimdjsonParseAndFill  simdjson's DOM parse with one parser kept for every
//                         call (as simdjson advises) plus filling the same
//                         records by member name, with no checks: the floor;
//   NlohmannParse         nlohmann::json's parse alone, no records (what the
//                         reader was built on before).
// Each iteration also frees the records of the one before, on both sides.
// The goal: the reader at most 1.5x the floor at every size. The ratios
// printed at the end divide the medians (or single runs) printed above them;
// the program exits 1 when a goal is missed.
// Run: build/release/bench/bench_CatalogueRead --benchmark_repetitions=5

#include "RatioReporter.h"

#include "catalogue/BookItem.h"
#include "support/CatalogueFiles.h"
#include "support/DeviceFiles.h"
#include "support/LoopbackContent.h"
#include "support/TestScreens.h"
#include "support/UiText.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <map>
#include <string>

namespace {

// Builds the JSON text for a given book count on the first request and keeps it for the rest of
// the run, so the three benchmarks read identical input. The returned reference stays good when
// another size is added later, because std::map does not move its elements.
const std::string& Catalogue(int books) {
    static std::map<int, std::string> texts;
    std::string& text = texts[books];
    if (text.empty()) {
        std::vector<TestBook> list;
        const std::string base = "http://127.0.0.1:4000/public/files/";
        for (int i = 0; i < books; ++i) {
            const std::string n = std::to_string(i);
            // Book 7, for example, gets icon_2.jpg (7 % 5) and the videos video_7_01.mp4 to
            // video_7_03.mp4.
            list.push_back({"Book number " + n,
                            base + "icon_" + std::to_string(i % 5) + ".jpg",
                            "本 " + n,
                            {"video_" + n + "_01.mp4", "video_" + n + "_02.mp4", "video_" + n + "_03.mp4"}});
        }
        text = CatalogueJson(list);
    }
    return text;
}

// Each get returns an error code that is zero on success, so a language that is absent or not a
// string leaves its field as it was.
void Fill(simdjson::dom::element v, LocalizedData& out) {
    std::string_view s;
    if (!v["ru"].get_string().get(s))
        out.ru = s;
    if (!v["uz"].get_string().get(s))
        out.uz = s;
    if (!v["en"].get_string().get(s))
        out.en = s;
    if (!v["jp"].get_string().get(s))
        out.jp = s;
}

// simdjson as a reader without checks would use it, its parser kept.
BooksData SimdjsonFill(simdjson::dom::parser& parser, const std::string& text) {
    BooksData data;
    simdjson::dom::array books;
    if (parser.parse(text).get_array().get(books))
        return data;
    data.books.reserve(books.size());
    for (simdjson::dom::element el : books) {
        auto book = std::make_shared<BookItem>();
        Fill(el["name"], book->name);
        Fill(el["subname"], book->subname);
        Fill(el["description"], book->description);
        Fill(el["logo"], book->logo);
        simdjson::dom::array videos;
        if (!el["video_ru"].get_array().get(videos))
            for (simdjson::dom::element video : videos) {
                std::string_view s;
                if (!video.get_string().get(s))
                    book->video_ru.emplace_back(s);
            }
        data.books.push_back(std::move(book));
    }
    return data;
}

void SimdjsonParseAndFill(benchmark::State& state) {
    const std::string& text = Catalogue(static_cast<int>(state.range(0)));
    std::size_t books = 0;
    simdjson::dom::parser parser;
    for (auto _ : state) {
        BooksData data = SimdjsonFill(parser, text);
        books = data.books.size();
        benchmark::DoNotOptimize(data);
    }
    state.counters["books"] = static_cast<double>(books);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void NlohmannParse(benchmark::State& state) {
    const std::string& text = Catalogue(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The parsed tree is destroyed within the pass too, so its release counts as it does for
        // the records.
        auto j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ReadCatalogue(benchmark::State& state) {
    const std::string& text = Catalogue(static_cast<int>(state.range(0)));
    std::size_t books = 0;
    for (auto _ : state) {
        // The leading :: is needed: inside this function the plain name means the benchmark
        // itself.
        CatalogueReading reading = ::ReadCatalogue(text);
        books = reading.data ? reading.data->books.size() : 0;
        benchmark::DoNotOptimize(reading);
    }
    // Leaving books out would mean less work and a flattering time, so even 9,999 of 10,000 is
    // reported as an error.
    if (books != static_cast<std::size_t>(state.range(0)))
        state.SkipWithError("the catalogue did not read whole");
    state.counters["books"] = static_cast<double>(books);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

constexpr int kSizes[] = {100, 1000, 10000, 50000};
constexpr double kGoal = 1.5;

// The reader and its floor interleaved, size by size.
void Register() {
    for (int n : kSizes) {
        benchmark::RegisterBenchmark("SimdjsonParseAndFill", SimdjsonParseAndFill)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ReadCatalogue", ReadCatalogue)->Arg(n)->Unit(benchmark::kMillisecond);
    }
    for (int n : {1000, 10000})
        benchmark::RegisterBenchmark("NlohmannParse", NlohmannParse)->Arg(n)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Register();
    bench::RatioReporter reporter;
    for (int books : kSizes) {
        const std::string n = std::to_string(books);
        reporter.AtMost("reader / simdjson parse (parser kept) + fill, " + n + " books", "ReadCatalogue/" + n,
                        "SimdjsonParseAndFill/" + n, kGoal);
    }
    for (const char* n : {"1000", "10000"})
        reporter.Add(std::string("reader / nlohmann parse alone, ") + n + " books",
                     std::string("ReadCatalogue/") + n, std::string("NlohmannParse/") + n);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ExitCode();
}
