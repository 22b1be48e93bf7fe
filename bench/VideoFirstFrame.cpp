// Time from QRVideoManager::PlayVideoPlayer to the video's first frame on
// the player's texture, against the raw library doing the same work: a
// playbin whose video goes to an appsink as RGBA (the app's format), timed
// from just before the playbin is made to the first RGBA frame copied out of
// its preroll, in the same run.
//
// Like is compared with like:
//   Warm   both in this process, after a first run of each has loaded the
//          decoder plugins; runs interleaved.
//   Cold   both in a fresh process each (this program started again with
//          --cold app|baseline FILE), GStreamer initialised before the
//          clock starts, so each run loads the plugins it needs, as an app
//          starting up does.
//
// Counters (averaged over the iterations):
//   app_ms, baseline_ms, ratio (app_ms / baseline_ms; 1 = as quick as the
//   library itself)
// Run: build/release/bench/bench_VideoFirstFrame [file]  (default: a sample video)

#include "support/VideoScreens.h"

#include "engine/media/GstInit.h"
#include "engine/media/VideoPlayer.h"
#include "player/QRVideoManager.h"

#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace engine;
using namespace videoscreens;
using Clock = std::chrono::steady_clock;

namespace {

std::string g_file = std::string(BC_GENERATED_CONTENT_DIR) + "/files/fox_forest_01.mp4";
std::string g_self;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The app: the QR reader screen's controller makes, configures and
// prepares its player; the first frame is on the texture when its version
// moves. Negative when no frame came.
double AppFirstFrame(const std::string& file) {
    Harness h{HarnessOptions{.clock = eClockMode::WallClock}};
    AddScreens(h, VideoScreenOptions());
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

// The library: playbin, video as RGBA into an appsink, sound into a fake
// sink; the first prerolled frame copied out, as the app copies it.
struct FirstFrame {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::uint8_t> rgba;
    bool done = false;
};

GstFlowReturn OnPreroll(GstAppSink* sink, gpointer user) {
    auto& f = *static_cast<FirstFrame*>(user);
    GstSample* sample = gst_app_sink_pull_preroll(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstVideoFrame frame;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
        gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
        const auto row = static_cast<std::size_t>(GST_VIDEO_INFO_WIDTH(&info)) * 4;
        const auto stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
        const auto* src = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        std::lock_guard lock(f.mutex);
        f.rgba.resize(row * static_cast<std::size_t>(GST_VIDEO_INFO_HEIGHT(&info)));
        for (int y = 0; y < GST_VIDEO_INFO_HEIGHT(&info); ++y)
            std::memcpy(f.rgba.data() + row * y, src + stride * y, row);
        gst_video_frame_unmap(&frame);
        f.done = true;
        f.cv.notify_all();
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

double BaselineFirstFrame(const std::string& file) {
    const std::string uri = "file://" + std::filesystem::absolute(file).string();
    FirstFrame first;
    const auto start = Clock::now();
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* video = gst_element_factory_make("appsink", nullptr);
    GstElement* audio = gst_element_factory_make("fakesink", nullptr);
    if (!playbin || !video || !audio)
        return -1;
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGBA,pixel-aspect-ratio=1/1");
    g_object_set(video, "caps", caps, "sync", TRUE, nullptr);
    gst_caps_unref(caps);
    g_object_set(audio, "sync", TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = OnPreroll;
    gst_app_sink_set_callbacks(GST_APP_SINK(video), &callbacks, &first, nullptr);
    g_object_set(playbin, "uri", uri.c_str(), "video-sink", video, "audio-sink", audio, nullptr);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    bool ok = false;
    {
        std::unique_lock lock(first.mutex);
        ok = first.cv.wait_for(lock, std::chrono::seconds(20), [&] { return first.done; });
    }
    const double ms = Ms(Clock::now() - start);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return ok ? ms : -1;
}

// This program again, with --cold `which` FILE; the milliseconds it prints.
double Cold(const std::string& which, const std::string& file) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {g_self, "--cold", which, file};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, g_self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const auto at = out.rfind("first frame ms ");
    return at == std::string::npos ? -1 : std::strtod(out.c_str() + at + 15, nullptr);
}

void Report(benchmark::State& state, double app, double base) {
    const double n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = app / n;
    state.counters["baseline_ms"] = base / n;
    state.counters["ratio"] = app / base;
}

void FirstFrame_Warm(benchmark::State& state) {
    if (!std::filesystem::exists(g_file)) {
        state.SkipWithError(("no such video: " + g_file).c_str());
        return;
    }
    // Each side once first, to load the plugins into this process.
    if (AppFirstFrame(g_file) < 0 || BaselineFirstFrame(g_file) < 0) {
        state.SkipWithError("no first frame");
        return;
    }
    double app = 0, base = 0;
    for (auto _ : state) {
        const double a = AppFirstFrame(g_file);
        const double b = BaselineFirstFrame(g_file);
        if (a < 0 || b < 0) {
            state.SkipWithError("no first frame");
            return;
        }
        state.SetIterationTime(a / 1000.0);
        app += a;
        base += b;
    }
    Report(state, app, base);
}

void FirstFrame_Cold(benchmark::State& state) {
    if (!std::filesystem::exists(g_file)) {
        state.SkipWithError(("no such video: " + g_file).c_str());
        return;
    }
    double app = 0, base = 0;
    for (auto _ : state) {
        const double a = Cold("app", g_file);
        const double b = Cold("baseline", g_file);
        if (a < 0 || b < 0) {
            state.SkipWithError("no first frame in a fresh process");
            return;
        }
        state.SetIterationTime(a / 1000.0);
        app += a;
        base += b;
    }
    Report(state, app, base);
}

} // namespace

BENCHMARK(FirstFrame_Warm)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirstFrame_Cold)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    if (argc == 4 && std::string(argv[1]) == "--cold") {
        // One cold run: GStreamer is up, nothing has been played yet.
        if (!EnsureGstInit())
            return 1;
        const std::string which = argv[2];
        const double ms = which == "app" ? AppFirstFrame(argv[3]) : BaselineFirstFrame(argv[3]);
        std::printf("first frame ms %.3f\n", ms);
        return ms < 0 ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        g_file = argv[1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
