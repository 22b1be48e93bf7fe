// bookcompanion-publish check on the sample content folder (the catalogue,
// 8 icons decoded with the app's decoder, 14 videos read with GStreamer's
// discoverer), against the baseline of the raw library calls it cannot do
// without: one GstDiscoverer reading the same videos, in the same run. The
// ratio says what the checking costs beyond discovering the videos.
// Also: the sheets of the same catalogue as PNG pages at 150 dpi (the build's
// camera pictures), against cairo writing as many blank pages of that size.
// Run: build/<kind>/bench/bench_PublishCheck [folder]

#include "RatioReporter.h"

#include "ContentCheck.h"
#include "Sheets.h"

#include "catalogue/BookItem.h"
#include "engine/io/Files.h"
#include "engine/testing/TempFolder.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string g_folder = std::string(BC_GENERATED_CONTENT_DIR) + "/files";

std::vector<std::string> Videos() {
    std::vector<std::string> out;
    const auto text = engine::Files::ReadAllText(g_folder + "/booksData.json");
    if (const auto books = text ? ReadBooksData(*text) : std::nullopt)
        for (const auto& b : books->books)
            for (const auto& v : b->video_ru)
                out.push_back(std::filesystem::absolute(g_folder + "/" + v).string());
    return out;
}

void Check(benchmark::State& state) {
    for (auto _ : state) {
        const auto out = publish::ContentCheck::Run(g_folder);
        if (out.status != publish::eCheckStatus::Clean)
            state.SkipWithError(("not clean: " + out.error + out.report.Text()).c_str());
        benchmark::DoNotOptimize(out.report.videos);
    }
}

void Baseline_Discoverer(benchmark::State& state) {
    const auto videos = Videos();
    for (auto _ : state) {
        GstDiscoverer* d = gst_discoverer_new(20 * GST_SECOND, nullptr);
        for (const std::string& v : videos) {
            gchar* uri = gst_filename_to_uri(v.c_str(), nullptr);
            GstDiscovererInfo* info = gst_discoverer_discover_uri(d, uri, nullptr);
            g_free(uri);
            if (info)
                gst_discoverer_info_unref(info);
        }
        g_object_unref(d);
    }
    state.counters["videos"] = static_cast<double>(videos.size());
}

std::vector<publish::SheetBook> SheetBooks() {
    const auto text = engine::Files::ReadAllText(g_folder + "/booksData.json");
    const auto books = text ? ReadBooksData(*text) : std::nullopt;
    return books ? publish::Sheets::BooksOf(*books) : std::vector<publish::SheetBook>{};
}

void SheetsPng(benchmark::State& state) {
    const auto books = SheetBooks();
    const engine::TempFolder folder("bc-bench-sheets");
    const std::string out = folder.String();
    for (auto _ : state)
        if (!publish::Sheets::WritePngs(books, out, 150, nullptr, nullptr))
            state.SkipWithError("no PNG pages");
}

void Baseline_BlankPng(benchmark::State& state) {
    const auto pages = publish::Sheets::Pages(SheetBooks()).size();
    const engine::TempFolder folder("bc-bench-blank");
    const std::string out = (folder / "blank.png").string();
    for (auto _ : state)
        for (std::size_t p = 0; p < pages; ++p) {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1240, 1754);
            cairo_t* cr = cairo_create(s);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_write_to_png(s, out.c_str());
            cairo_surface_destroy(s);
        }
}

} // namespace

BENCHMARK(Check)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Baseline_Discoverer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SheetsPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Baseline_BlankPng)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        g_folder = argv[1];
    bench::RatioReporter reporter;
    reporter.Add("check / discoverer alone", "Check/real_time", "Baseline_Discoverer/real_time");
    reporter.Add("sheets PNG / blank cairo PNG pages", "SheetsPng/real_time", "Baseline_BlankPng/real_time");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
