// What a big catalogue costs, with every book's icon on the device and the
// books sharing 5 icon files. Each case is measured for a small catalogue
// and a big one in the same run, and the ratios at the end divide the two:
//
//   StartUp_FirstFrame/N   loading the first screen and its first frame
//                          (which does not wait for a big copy's read):
//                          10,000 books / 100, goal at most 2
//   StartUp_CopyRead/N     the same until the device check has read the copy
//                          and the start-up refresh begins: 10,000 books / 100
//                          (the read's own cost against simdjson is
//                          bench_CatalogueRead's). Both sizes of both cases
//                          warm: a start-up runs once untimed first.
//   ListShown/N            opening the book list until its first cards are
//                          there: 10,000 books / 100
//   Fling_WorstFrame/N     the longest frame while the list is flung through
//                          (150 reference px a frame for 200 frames; the
//                          main thread's CPU time, so that other processes
//                          on the machine do not count; the median of 9
//                          flings): 10,000 books / 100
//   Refresh_WorstFrame/N   the longest main-thread frame while a start-up
//                          refresh downloads, checks, stores and maps a
//                          catalogue of N books (100,000 books make 70 MB)
//                          from the loopback content server: 100,000 / 100
//   Memory/N               resident memory the app gains from before its first
//                          screen to the book list shown, measured in a fresh
//                          process per N; printed against the catalogue
//                          file's size (growth 100 -> 10,000 over the file).
//
// Run: build/release/bench/bench_BookListScale

#include "RatioReporter.h"

#include "engine/io/DataFolder.h"
#include "engine/testing/TempFolder.h"
#include "engine/ui/ScrollList.h"
#include "support/CatalogueFiles.h"
#include "support/DeviceFiles.h"
#include "support/LoopbackContent.h"
#include "support/TestScreens.h"
#include "support/UiText.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kBase = "http://127.0.0.1:4000/public/files/";

std::string CatalogueOf(int books, const std::string& base) {
    std::vector<TestBook> list;
    list.reserve(static_cast<std::size_t>(books));
    for (int i = 0; i < books; ++i) {
        const std::string n = std::to_string(i);
        list.push_back({"Book number " + n,
                        base + "icon_" + std::to_string(i % 5) + ".jpg",
                        "本 " + n,
                        {"video_" + n + "_01.mp4", "video_" + n + "_02.mp4"}});
    }
    return CatalogueJson(list);
}

// A device folder with a catalogue of `books` and its 5 icon files, made once.
std::map<int, engine::TempFolder>& Folders() {
    static std::map<int, engine::TempFolder> folders;
    return folders;
}

const std::filesystem::path& DeviceFolder(int books) {
    auto& folders = Folders();
    auto it = folders.find(books);
    if (it == folders.end()) {
        it = folders.emplace(books, engine::TempFolder("bc-bench-books-" + std::to_string(books))).first;
        const auto& path = it->second.Path();
        std::ofstream(path / "booksData.json") << CatalogueOf(books, kBase);
        for (int k = 0; k < 5; ++k)
            engine::Files::WriteAllBytes((path / ("icon_" + std::to_string(k) + ".jpg")).string(),
                                         JpegIcon(272, 312, static_cast<unsigned>(k)));
    }
    return it->second.Path();
}

void RemoveFolders() {
    Folders().clear();
}

// The app with the real book list over a prepared device folder, offline.
struct App {
    Harness h{HarnessOptions{.clock = eClockMode::WallClock}};
    explicit App(int books) : App(DeviceFolder(books)) {}
    explicit App(const std::filesystem::path& folder) {
        AddScreens(h, {.dialogs = true,
                       .content = ContentAddresses{ClosedPortUrl("booksData.json"), kBase, ClosedPortUrl()},
                       .realBookList = true});
        DataFolder::SetPath(folder);
    }
    DataDownloader* Downloader() const { return DataDownloader::Instance(); }
    BooksManager* List() const {
        Node* n = h.Find("BooksManager");
        return n ? n->GetComponent<BooksManager>() : nullptr;
    }
    bool Step() {
        h.Step();
        h.Log().Clear(); // the harness keeps every log line; the app writes them to stderr only
        return true;
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 60) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (done())
                return true;
            Step();
        }
        return done();
    }
    bool CardsShown() const {
        BooksManager* m = List();
        return m && m->booksContainer && m->booksContainer->Children().size() > 2;
    }
    // Runs frames until the app has settled: 30 frames in a row under 0.3 ms
    // (the list's own icon step, a share of each frame, has ended).
    bool Settle(double seconds = 60) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        for (int quiet = 0; quiet < 30;) {
            if (Clock::now() > deadline)
                return false;
            const auto t0 = Clock::now();
            Step();
            quiet = std::chrono::duration<double>(Clock::now() - t0).count() < 0.0003 ? quiet + 1 : 0;
        }
        return true;
    }
    bool OpenList() {
        h.Load("LanguageSelectionScreen");
        Step();
        if (!RunUntil([&] { return Downloader() && Downloader()->IsReady(); }))
            return false;
        h.Load("BookSelectionScene");
        return RunUntil([&] { return CardsShown(); });
    }
};

double Seconds(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The calling thread's CPU time: a frame's own cost, without the time the
// machine gave to other processes meanwhile.
double ThreadCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct StartUp {
    double firstFrame = -1; // the first screen loaded and its first frame drawn
    double copyRead = -1;   // ... until the device check has read the copy
};

// From loading the first screen to its first frame, and to the frame in
// which the device check has read the copy and the start-up refresh begins
// (the copy is read in the first frame when small, off the main thread when
// big).
StartUp StartUpOnce(int books) {
    App app(books);
    StartUp out;
    const auto t0 = Clock::now();
    app.h.Load("LanguageSelectionScreen");
    const auto deadline = t0 + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        app.h.Step();
        if (out.firstFrame < 0)
            out.firstFrame = Seconds(t0);
        if (app.h.Log().Has(eLogLevel::Info, "Checking internet connection.....")) {
            out.copyRead = Seconds(t0);
            break;
        }
    }
    return out;
}

void StartUpCase(benchmark::State& state, bool withTheRead) {
    const int books = static_cast<int>(state.range(0));
    DeviceFolder(books);
    // Warm, like the other size: the first start-up in the process loads
    // fonts and assets that later ones find in memory.
    StartUpOnce(books);
    for (auto _ : state) {
        const StartUp s = StartUpOnce(books);
        if (s.copyRead < 0) {
            state.SkipWithError("no start-up refresh: the device check did not find the catalogue");
            return;
        }
        state.SetIterationTime(withTheRead ? s.copyRead : s.firstFrame);
    }
}

void StartUp_FirstFrame(benchmark::State& state) {
    StartUpCase(state, false);
}
void StartUp_CopyRead(benchmark::State& state) {
    StartUpCase(state, true);
}

void ListShown(benchmark::State& state) {
    const int books = static_cast<int>(state.range(0));
    for (auto _ : state) {
        App app(books);
        app.h.Load("LanguageSelectionScreen");
        app.Step();
        if (!app.RunUntil([&] { return app.Downloader()->IsReady(); })) {
            state.SkipWithError("the start-up refresh never ended");
            return;
        }
        const auto t0 = Clock::now();
        app.h.Load("BookSelectionScene");
        if (!app.RunUntil([&] { return app.CardsShown(); })) {
            state.SkipWithError("the list never showed its cards");
            return;
        }
        state.SetIterationTime(Seconds(t0));
    }
}

void Fling_WorstFrame(benchmark::State& state) {
    const int books = static_cast<int>(state.range(0));
    App app(books);
    if (!app.OpenList() ||
        !app.RunUntil([&] { return app.List()->MyBooks().size() == static_cast<std::size_t>(books); }) ||
        !app.Settle()) {
        state.SkipWithError("the list never showed the catalogue");
        return;
    }
    ScrollList* list = app.List()->bookList.Get();
    for (auto _ : state) {
        list->SetScrollOffset(0);
        app.Step();
        double worst = 0, total = 0;
        for (int frame = 0; frame < 200; ++frame) {
            list->SetScrollOffset(list->ScrollOffset() + 150.0f);
            const double t0 = ThreadCpuSeconds();
            app.Step();
            const double s = ThreadCpuSeconds() - t0;
            worst = std::max(worst, s);
            total += s;
        }
        state.SetIterationTime(worst);
        state.counters["mean_frame_us"] = total / 200 * 1e6;
        state.counters["scrolled_px"] = list->ScrollOffset();
    }
}

void Refresh_WorstFrame(benchmark::State& state) {
    const int books = static_cast<int>(state.range(0));
    LoopbackContent content;
    LoopbackContent site;
    site.Write("index.html", "<html>site</html>");
    content.Write("booksData.json", CatalogueOf(books, content.BaseUrl()));
    state.counters["catalogue_MB"] =
        static_cast<double>(std::filesystem::file_size(content.Root() / "booksData.json")) / (1 << 20);
    for (auto _ : state) {
        Harness h{HarnessOptions{.clock = eClockMode::WallClock}};
        AddScreens(h, {.dialogs = true,
                       .content = ContentAddresses{content.Url("booksData.json"), content.BaseUrl(),
                                                   site.Url("index.html")}});
        // The device holds a small catalogue and the icons: the refresh brings the big one.
        std::ofstream(h.DataFolder() / "booksData.json") << CatalogueOf(10, content.BaseUrl());
        for (int k = 0; k < 5; ++k)
            engine::Files::WriteAllBytes((h.DataFolder() / ("icon_" + std::to_string(k) + ".jpg")).string(),
                                         JpegIcon(272, 312, static_cast<unsigned>(k)));
        h.Load("LanguageSelectionScreen");
        h.Step();
        double worst = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        auto ready = [&] {
            auto* dd = DataDownloader::Instance();
            return dd && dd->IsReady() && dd->GetBooks() &&
                   dd->GetBooks()->books.size() == static_cast<std::size_t>(books);
        };
        while (!ready() && Clock::now() < deadline) {
            const auto t0 = Clock::now();
            h.Step();
            worst = std::max(worst, Seconds(t0));
            h.Log().Clear();
        }
        if (!ready()) {
            state.SkipWithError("the refresh never brought the catalogue");
            return;
        }
        state.SetIterationTime(worst);
        state.counters["worst_ms"] = worst * 1000;
    }
}

// Kilobytes of resident memory.
long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// In a process of its own: the resident growth from before the first
// screen to the list shown, printed as kilobytes.
int MeasureMemory(int books, const std::filesystem::path& folder) {
    App app(folder);
    const long before = ResidentKb();
    if (!app.OpenList() ||
        !app.RunUntil([&] { return app.List()->MyBooks().size() == static_cast<std::size_t>(books); }))
        return 1;
    if (!app.Settle())
        return 1;
    std::printf("%ld\n", ResidentKb() - before);
    return 0;
}

std::map<int, double> g_growthMb;

void Memory(benchmark::State& state) {
    const int books = static_cast<int>(state.range(0));
    DeviceFolder(books); // made here, so the child only reads it
    for (auto _ : state) {
        int out[2];
        if (::pipe(out) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            const std::string arg = "--bc-measure-memory=" + std::to_string(books);
            const std::string folder = "--bc-folder=" + DeviceFolder(books).string();
            ::execl("/proc/self/exe", "bench_BookListScale", arg.c_str(), folder.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char buffer[64];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) {
            state.SkipWithError("the measuring process failed");
            return;
        }
        const double mb = std::strtod(text.c_str(), nullptr) / 1024.0;
        g_growthMb[books] = mb;
        state.SetIterationTime(1e-3);
        state.counters["rss_growth_MB"] = mb;
        state.counters["catalogue_MB"] =
            static_cast<double>(std::filesystem::file_size(DeviceFolder(books) / "booksData.json")) /
            (1 << 20);
    }
}

} // namespace

BENCHMARK(StartUp_FirstFrame)
    ->Arg(100)
    ->Arg(10000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StartUp_CopyRead)
    ->Arg(100)
    ->Arg(10000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ListShown)->Arg(100)->Arg(10000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Fling_WorstFrame)
    ->Arg(100)
    ->Arg(10000)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Refresh_WorstFrame)
    ->Arg(100)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Memory)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The memory measurement's own process.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).rfind("--bc-measure-memory=", 0) == 0) {
            const int books = std::atoi(argv[i] + 20);
            std::filesystem::path folder;
            for (int j = 1; j < argc; ++j)
                if (std::string_view(argv[j]).rfind("--bc-folder=", 0) == 0)
                    folder = argv[j] + 12;
            return MeasureMemory(books, folder);
        }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.AtMost("start-up first frame, 10,000 books / 100",
                    "StartUp_FirstFrame/10000/iterations:5/manual_time",
                    "StartUp_FirstFrame/100/iterations:5/manual_time", 2.0);
    reporter.Add("start-up to the copy read, 10,000 books / 100",
                 "StartUp_CopyRead/10000/iterations:5/manual_time",
                 "StartUp_CopyRead/100/iterations:5/manual_time");
    reporter.Add("list shown, 10,000 books / 100", "ListShown/10000/iterations:3/manual_time",
                 "ListShown/100/iterations:3/manual_time");
    reporter.AtMost("fling worst frame (median of 9), 10,000 books / 100",
                    "Fling_WorstFrame/10000/iterations:1/repeats:9/manual_time",
                    "Fling_WorstFrame/100/iterations:1/repeats:9/manual_time", 2.0);
    reporter.Add("refresh worst frame, 100,000 books (70 MB) / 100",
                 "Refresh_WorstFrame/100000/iterations:1/manual_time",
                 "Refresh_WorstFrame/100/iterations:1/manual_time");
    reporter.CounterAtMost("refresh worst frame, 100,000 books (70 MB), ms",
                           "Refresh_WorstFrame/100000/iterations:1/manual_time", "worst_ms", 16.0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_growthMb.count(100) && g_growthMb.count(10000)) {
        const double fileMb =
            static_cast<double>(std::filesystem::file_size(DeviceFolder(10000) / "booksData.json")) /
            (1 << 20);
        std::printf("%-52s %6.2f  ((growth 10,000 - growth 100) / catalogue file, %.1f MB / %.1f MB)\n",
                    "memory, 100 -> 10,000 books / catalogue size",
                    (g_growthMb[10000] - g_growthMb[100]) / fileMb, g_growthMb[10000] - g_growthMb[100],
                    fileMb);
    }
    RemoveFolders();
    return reporter.ExitCode();
}
