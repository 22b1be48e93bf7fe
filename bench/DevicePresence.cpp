// Presence checks of a book's 100 videos through DataDownloader, which lists
// the device content folder afresh on every IsFileIsOnDevice call, in
// folders of 100 and 10,000 files, against the baseline of one listing
// shared by all 100 names. Run: build/dev/bench/bench_DevicePresence. The
// counter x_one_listing is the check's time over the baseline's for the same
// folder, measured in the same run.

#include "engine/io/DataFolder.h"
#include "engine/sys/SystemInfo.h"
#include "support/CatalogueScreens.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <unordered_set>

namespace {

// A folder of `files` video files, made once per size.
const std::filesystem::path& Folder(int files) {
    static std::map<int, std::filesystem::path> folders;
    auto& path = folders[files];
    if (path.empty()) {
        path = std::filesystem::temp_directory_path() /
               ("bc-bench-presence-" + std::to_string(files) + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        for (int i = 0; i < files; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "video_%05d.mp4", i);
            std::ofstream(path / name) << "v";
        }
    }
    return path;
}

// The names of one book: 100 videos spread over the folder, all present.
std::vector<std::string> BookVideos(int files) {
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "video_%05d.mp4", i * (files / 100));
        names.push_back(name);
    }
    return names;
}

std::unique_ptr<engine::Harness> g_harness;

// The app's first screen with its DataDownloader, headless, made once.
DataDownloader& Downloader() {
    if (!g_harness) {
        g_harness = std::make_unique<engine::Harness>();
        AddCatalogueScreens(*g_harness, {"", "http://127.0.0.1:4000/public/files/", ""});
        g_harness->Load("LanguageSelectionScreen");
        g_harness->Step();
    }
    engine::SystemInfo::SetPlatformKindOverride(engine::ePlatformKind::Mobile); // the phone's plain path
    return *DataDownloader::Instance();
}

bool OneListing(const std::vector<std::string>& names) {
    const std::string folder = DataDownloader::GetPathBasedOnOS();
    const auto listed = engine::Files::ListFiles(folder);
    const std::unordered_set<std::string> present(listed.begin(), listed.end());
    for (const auto& n : names)
        if (!present.count(engine::Files::PathJoin(folder, n)))
            return false;
    return true;
}

double SecondsPer(const std::function<void()>& f, int times) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / times;
}

void Baseline_OneListingFor100Names(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    Downloader();
    engine::DataFolder::SetPath(Folder(files));
    const auto names = BookVideos(files);
    for (auto _ : state) {
        bool all = OneListing(names);
        benchmark::DoNotOptimize(all);
    }
}

void CheckIfAllVideosExistOnDevice_100Names(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    DataDownloader& dd = Downloader();
    engine::DataFolder::SetPath(Folder(files));
    const auto names = BookVideos(files);
    if (!dd.CheckIfAllVideosExistOnDevice("Book", names) || !OneListing(names)) {
        state.SkipWithError("the videos are not all in the folder");
        return;
    }
    const double baseline =
        SecondsPer([&] { benchmark::DoNotOptimize(OneListing(names)); }, files > 1000 ? 5 : 200);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bool all = dd.CheckIfAllVideosExistOnDevice("Book", names);
        benchmark::DoNotOptimize(all);
    }
    const double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                       static_cast<double>(state.iterations());
    state.counters["x_one_listing"] = per / baseline;
}

} // namespace

BENCHMARK(Baseline_OneListingFor100Names)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckIfAllVideosExistOnDevice_100Names)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_harness.reset();
    for (int files : {100, 10000}) {
        std::error_code ec;
        std::filesystem::remove_all(Folder(files), ec);
    }
    return 0;
}
