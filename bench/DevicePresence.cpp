// Presence checks of a book's 100 videos through DataDownloader
// (CheckIfAllVideosExistOnDevice: IsFileIsOnDevice for each name), in
// folders of 100 and 10,000 files, against two baselines in the same run:
//   Baseline_Stat100Names        a bare stat() of each of the 100 paths;
//   Baseline_OneListingFor100Names  one listing of the folder shared by all
//                                100 names.
// The ratios printed at the end divide the times printed above them; the
// one to watch is the check in the 10,000-file folder over the check in the
// 100-file folder (1 = the folder's size costs nothing; goal: at most 1.2,
// the program exits 1 above it).
// Run: build/release/bench/bench_DevicePresence

#include "RatioReporter.h"

#include "engine/io/DataFolder.h"
#include "engine/sys/SystemInfo.h"
#include "engine/testing/TempFolder.h"
#include "support/TestScreens.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <unordered_set>

namespace {

// A folder of `files` video files, made once per size.
const std::filesystem::path& Folder(int files) {
    static std::map<int, engine::TempFolder> folders;
    auto it = folders.find(files);
    if (it == folders.end()) {
        it = folders.emplace(files, engine::TempFolder("bc-bench-presence-" + std::to_string(files))).first;
        for (int i = 0; i < files; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "video_%05d.mp4", i);
            it->second.Write(name, "v");
        }
    }
    return it->second.Path();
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
        AddScreens(*g_harness, {.dialogs = true,
                                .content = ContentAddresses{"", "http://127.0.0.1:4000/public/files/", ""}});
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

void Baseline_Stat100Names(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    Downloader();
    engine::DataFolder::SetPath(Folder(files));
    std::vector<std::string> paths;
    for (const auto& n : BookVideos(files))
        paths.push_back((Folder(files) / n).string());
    for (auto _ : state) {
        bool all = true;
        for (const auto& p : paths) {
            struct stat st {};
            all = all && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }
        benchmark::DoNotOptimize(all);
    }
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
    for (auto _ : state) {
        bool all = dd.CheckIfAllVideosExistOnDevice("Book", names);
        benchmark::DoNotOptimize(all);
    }
}

} // namespace

BENCHMARK(Baseline_Stat100Names)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Baseline_OneListingFor100Names)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckIfAllVideosExistOnDevice_100Names)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.AtMost("check, 10,000 files / 100 files", "CheckIfAllVideosExistOnDevice_100Names/10000",
                    "CheckIfAllVideosExistOnDevice_100Names/100", 1.2);
    for (const char* n : {"100", "10000"}) {
        reporter.Add(std::string("check / bare stat, ") + n + " files",
                     std::string("CheckIfAllVideosExistOnDevice_100Names/") + n,
                     std::string("Baseline_Stat100Names/") + n);
        reporter.Add(std::string("check / one listing, ") + n + " files",
                     std::string("CheckIfAllVideosExistOnDevice_100Names/") + n,
                     std::string("Baseline_OneListingFor100Names/") + n);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_harness.reset();
    for (int files : {100, 10000}) {
        std::error_code ec;
        std::filesystem::remove_all(Folder(files), ec);
    }
    return reporter.ExitCode();
}
