// Time from QRVideoManager::PlayVideoPlayer to the video's first frame on
// the player's texture, against gst-launch-1.0 playing the same file with
// `playbin uri=... video-sink=fakesink` to its first video buffer, in the
// same run.
//
// The baseline is timed two ways from its own output (-v prints every
// buffer the fake video sink receives): from the start of the process, and
// from its "Setting pipeline to PAUSED" line, which leaves out the
// process start and plugin loading that the app has behind it already.
//
// Counters (averaged over the iterations):
//   app_ms                  PlayVideoPlayer to the first frame on the texture
//   gst_ms                  gst-launch: PAUSED line to the first video buffer
//   gst_from_spawn_ms       gst-launch: process start to the first video buffer
//   ratio                   app_ms / gst_ms (1 = as quick as playbin itself)
//   app_cold_ms, cold_ratio the app's first run in the process, which loads
//                           the decoder plugins as each gst-launch run does,
//                           and its ratio to gst_ms: the like-for-like one
// Run: build/dev/bench/bench_VideoFirstFrame [file]  (default: a sample video)

#include "support/VideoScreens.h"

#include "engine/media/VideoPlayer.h"
#include "player/QRVideoManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace engine;
using namespace videoscreens;
using Clock = std::chrono::steady_clock;

namespace {

std::string g_file = std::string(BC_GENERATED_CONTENT_DIR) + "/files/fox_forest_01.mp4";

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Runs gst-launch on the file; returns {from PAUSED line, from spawn} in ms,
// or negative values when no video buffer was seen.
std::pair<double, double> GstFirstFrame(const std::string& file) {
    int fds[2];
    if (pipe(fds) != 0)
        return {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string uri = "uri=file://" + std::filesystem::absolute(file).string();
    std::vector<std::string> args = {"stdbuf",
                                     "-oL",
                                     "gst-launch-1.0",
                                     "-v",
                                     "playbin",
                                     uri,
                                     "video-sink=fakesink name=firstframe silent=false",
                                     "audio-sink=fakesink"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const auto spawned = Clock::now();
    const int rc = posix_spawnp(&pid, "stdbuf", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return {-1, -1};
    }
    FILE* out = fdopen(fds[0], "r");
    char line[8192];
    std::optional<Clock::time_point> paused;
    std::pair<double, double> result{-1, -1};
    while (std::fgets(line, sizeof line, out)) {
        const auto now = Clock::now();
        const std::string text(line);
        if (!paused && text.find("Setting pipeline to PAUSED") != std::string::npos)
            paused = now;
        if (text.find("firstframe") != std::string::npos &&
            text.find("last-message = chain") != std::string::npos) {
            result = {paused ? Ms(now - *paused) : -1, Ms(now - spawned)};
            break;
        }
    }
    kill(pid, SIGTERM);
    fclose(out);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
}

// The app: the QR reader screen's controller makes, configures and
// prepares its player; the first frame is on the texture when its version
// moves.
double AppFirstFrame(const std::string& file) {
    Harness h{HarnessOptions{.clock = eClockMode::WallClock}};
    AddVideoScreens(h, Settings{});
    EnterQRReader(h, MakeBook("Bench", {"clip.mp4"}, true));
    auto* videos = h.Find("QRVideoManager")->GetComponent<QRVideoManager>();
    const auto start = Clock::now();
    videos->PlayVideoPlayer(file);
    const VideoPlayer* player = videos->Player();
    const std::uint64_t version = player->Texture()->Version();
    const auto deadline = start + std::chrono::seconds(20);
    while (player->Texture()->Version() == version && Clock::now() < deadline)
        h.Step();
    const double ms = Ms(Clock::now() - start);
    return player->Texture()->Version() == version ? -1 : ms;
}

void TimeToFirstFrame_vs_gst_launch(benchmark::State& state) {
    if (!std::filesystem::exists(g_file)) {
        state.SkipWithError(("no such video: " + g_file).c_str());
        return;
    }
    // The first run of the app in this process loads the decoders' plugins
    // (as every gst-launch run does); it is kept apart as app_cold_ms.
    const double cold = AppFirstFrame(g_file);
    GstFirstFrame(g_file);
    double app = 0, gst = 0, spawn = 0;
    for (auto _ : state) {
        const double a = AppFirstFrame(g_file);
        const auto [g, s] = GstFirstFrame(g_file);
        if (a < 0 || g < 0) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(a / 1000.0);
        app += a;
        gst += g;
        spawn += s;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = app / n;
    state.counters["gst_ms"] = gst / n;
    state.counters["gst_from_spawn_ms"] = spawn / n;
    state.counters["ratio"] = app / gst;
    state.counters["app_cold_ms"] = cold;
    state.counters["cold_ratio"] = cold / (gst / n);
}

} // namespace

BENCHMARK(TimeToFirstFrame_vs_gst_launch)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        g_file = argv[1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
