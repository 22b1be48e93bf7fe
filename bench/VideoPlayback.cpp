// What playing a video costs, in the same run, on the virtual display:
//
//   RedrawRate    the engine's own loop (Runtime::Run on the SDL window, a
//                 VideoPlayer on a quad) playing a 30 fps video: frames
//                 shown per second against the video's frame rate (the
//                 goal is 1: a video frame redraws at its own rate, not at
//                 the 60 fps cap).
//   Playback      the app's CPU (all threads, the kernel's process CPU
//                 clock) over 15 s while it plays a video found through the
//                 QR reader (a printed page as the camera), against
//                 `gst-play-1.0` on the same file in a window of the same
//                 size with two sinks: ximagesink (the cheapest on this
//                 machine: it draws the picture unscaled) and glimagesink
//                 (upright and fitted with bars, as the app draws it), all
//                 with sound into a clocked fake sink; the three measured in
//                 turn, each iteration. Goals: at most 1.5x ximagesink,
//                 below glimagesink, and resident memory at most 1.5x
//                 ximagesink's. Argument 0: a 320 x 240, 25 fps video (the
//                 samples' size); 1: a 1280 x 720, 30 fps one; both made
//                 here, 20 s long, and served in the page's videos' place.
// The program exits 1 when a goal is missed.
//
// Needs Xvfb, xdotool, ffmpeg and gst-play-1.0 (Debian:
// gstreamer1.0-plugins-base-apps) when there is no display.
// Run: build/release/bench/bench_VideoPlayback

#include "AppProcess.h"
#include "RatioReporter.h"

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/io/ImageCodec.h"
#include "engine/media/QrDecoder.h"
#include "engine/media/VideoPlayer.h"
#include "engine/render/OrthoCamera.h"
#include "engine/render/QuadRenderer.h"
#include "engine/render/sdl/SdlBackend.h"

#include "ContentServer.h"
#include "engine/testing/TempFolder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

using namespace engine;

namespace {

constexpr int kWindowWidth = 540;
constexpr int kWindowHeight = 960;
constexpr double kMeasureSeconds = 15.0; // within the 20 s of the videos made here
constexpr double kRedrawSeconds = 4.0;   // RedrawRate's measure
constexpr double kVideoSeconds = 20.0;   // the videos' length

const std::string kApp = BC_APP_BINARY;
const std::filesystem::path kSample = std::filesystem::path(BC_GENERATED_CONTENT_DIR);
// The page of the first book of a fresh install, and the video its code names.
// The printed page of the book a fresh install lists first.
const std::filesystem::path kPage = kSample / "pages" / "01_stars_over_samarkand.png";

struct Setup {
    engine::TempFolder scratch{"bc-bench-video"};
    bench::VirtualDisplay display{scratch.Path()};
    std::string pageVideo; // the name the page's code holds
    std::filesystem::path small, hd;

    // A `size` video at `fps`, 20 s, with four sound tracks as the books'
    // videos have; empty when ffmpeg fails.
    std::filesystem::path MakeVideo(const std::string& name, const std::string& size, int fps) {
        const auto path = scratch.Path() / name;
        const std::string seconds = std::to_string(static_cast<int>(kVideoSeconds));
        std::vector<std::string> args = {
            "ffmpeg", "-v",
            "error",  "-y",
            "-f",     "lavfi",
            "-i",     "testsrc2=size=" + size + ":rate=" + std::to_string(fps) + ":duration=" + seconds};
        for (int i = 0; i < 4; ++i)
            args.insert(args.end(),
                        {"-f", "lavfi", "-i",
                         "sine=frequency=" + std::to_string(300 + 100 * i) + ":duration=" + seconds});
        args.insert(args.end(), {"-map", "0:v"});
        for (int i = 0; i < 4; ++i)
            args.insert(args.end(), {"-map", std::to_string(i + 1) + ":a"});
        args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast", "-c:a",
                                 "aac", path.string()});
        return bench::RunAndRead(args, scratch.Path()) ? path : std::filesystem::path();
    }

    Setup() {
        std::ifstream in(kPage, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        if (auto image = ImageCodec::DecodeImage(bytes))
            pageVideo = QrDecoder().Decode(image->rgba, image->width, image->height).value_or("");
        small = MakeVideo("small.mp4", "320x240", 25);
        hd = MakeVideo("hd.mp4", "1280x720", 30);
    }
    bool Ok() const { return display.Ok() && !pageVideo.empty() && !small.empty() && !hd.empty(); }
};

Setup& TheSetup() {
    static Setup s;
    return s;
}

// Ends the loop once the video has played `seconds` (or failed).
class StopAfter : public Component {
  public:
    Ref<VideoPlayer> player;
    double seconds = kRedrawSeconds;
    double playingSince = -1;
    std::uint64_t shownAtStart = 0;
    SdlBackend* backend = nullptr;
    std::uint64_t shown = 0;
    double played = 0;

  private:
    void OnUpdate() override {
        VideoPlayer* p = player.Get();
        if (!p || !p->IsPrepared()) {
            if (Time::Now() > 20)
                Runtime::Get().RequestQuit();
            return;
        }
        if (playingSince < 0 && p->Time() > 0.5) {
            playingSince = Time::Now();
            shownAtStart = backend->PresentCount();
        }
        if (playingSince >= 0 && Time::Now() - playingSince >= seconds) {
            played = Time::Now() - playingSince;
            shown = backend->PresentCount() - shownAtStart;
            Runtime::Get().RequestQuit();
        }
    }
};

void RedrawRate(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.Ok()) {
        state.SkipWithError("no display, ffmpeg or sample page");
        return;
    }
    double perSecond = 0;
    for (auto _ : state) {
        SdlBackendOptions o;
        o.width = kWindowWidth;
        o.height = kWindowHeight;
        auto backend = SdlBackend::Create(o);
        if (!backend) {
            state.SkipWithError("no window");
            return;
        }
        Runtime rt(*backend);
        rt.SetClockMode(eClockMode::WallClock);
        rt.SetTargetFrameRate(60);
        StopAfter* stop = nullptr;
        rt.AddScreen({"Video", [&] {
                          rt.CreateRoot("Main Camera").AddComponent<OrthoCamera>().orthographicSize = 5.0f;
                          Node& quad = rt.CreateRoot("Quad");
                          // The view's width (10 units high, 540 / 960 of that wide), 16:9.
                          quad.transform.scale = {5.625f, 5.625f * 720.0f / 1280.0f, 1.0f};
                          auto& renderer = quad.AddComponent<QuadRenderer>();
                          auto& player = quad.AddComponent<VideoPlayer>();
                          player.SetAudioOutputMode(eVideoAudioOutputMode::None);
                          player.SetUrl(s.hd.string());
                          renderer.material.mainTexture = player.Texture();
                          rt.CreateRoot("Canvas");
                          stop = &rt.CreateRoot("Stop").AddComponent<StopAfter>();
                          stop->player = &player;
                          stop->backend = backend.get();
                      }});
        rt.LoadScreen("Video");
        rt.Run();
        if (stop->played <= 0) {
            state.SkipWithError("the video did not play");
            return;
        }
        perSecond = static_cast<double>(stop->shown) / stop->played;
        state.SetIterationTime(stop->played);
    }
    state.counters["shown_per_s"] = perSecond;
    state.counters["video_fps"] = 30;
    state.counters["ratio"] = perSecond / 30.0;
}

// The content the app is pointed at: the samples, with every video of the
// page's book (the page holds a code for each) replaced by `video`, so that
// whichever code the camera reads first plays the file measured.
std::filesystem::path ContentRoot(const std::filesystem::path& video) {
    Setup& s = TheSetup();
    const auto root = s.scratch.Path() / ("content-" + std::to_string(std::rand()));
    std::filesystem::create_directories(root);
    const std::string book = s.pageVideo.substr(0, s.pageVideo.rfind('_') + 1); // "stars_over_samarkand_"
    // Copies: the server serves nothing that leads out of its folder.
    for (const auto& e : std::filesystem::directory_iterator(kSample / "files")) {
        const std::string name = e.path().filename().string();
        const bool pageVideo = name.rfind(book, 0) == 0 && e.path().extension() == ".mp4";
        std::filesystem::copy_file(pageVideo ? video : e.path(), root / name);
    }
    return root;
}

struct Cost {
    double share = -1; // of one core
    double rssMb = -1; // resident at the end of the measure
};

// The app scanning the page: CPU over kMeasureSeconds once the video plays.
Cost AppPlaying(const std::filesystem::path& video, std::string& error) {
    Setup& s = TheSetup();
    contentserver::ServerOptions so;
    so.port = 0;
    so.root = ContentRoot(video);
    so.log = [](const std::string&) {};
    contentserver::ContentServer server(so);
    if (!server.Start()) {
        error = "no content server";
        return {};
    }
    const auto dir = s.scratch.Path() / ("app-" + std::to_string(std::rand()));
    std::filesystem::create_directories(dir / "data");
    const std::string base = server.BaseUrl();
    std::vector<std::string> args = {kApp,
                                     "--window",
                                     std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight),
                                     "--data",
                                     (dir / "data").string(),
                                     "--language",
                                     "en",
                                     "--content",
                                     base,
                                     "--probe",
                                     base + "booksData.json",
                                     "--network",
                                     "local",
                                     "--camera",
                                     kPage.string()};
    for (const std::string& a : bench::AppRendererArgs())
        args.push_back(a);
    bench::Child app(args, dir / "out", dir / "err");
    const std::string window = bench::WaitForWindow(app.Pid(), s.scratch.Path(), "Book Companion");
    if (window.empty()) {
        error = "the app's window did not open";
        return {};
    }
    bench::Sleep(1.5);
    bench::Click(window, 270, 760, s.scratch.Path()); // Start
    bench::Sleep(2.0);
    bench::Click(window, 270, 225, s.scratch.Path()); // the first card
    if (!app.WaitForLog("Done Preparing Video", 30)) {
        error = "the app did not play the page's video";
        return {};
    }
    bench::Sleep(0.5);
    const double share = bench::CoreShare(app, kMeasureSeconds);
    const double rss = app.ResidentMb();
    // A landscape picture in the portrait window: bars above and below.
    if (!app.LogHas("Screen or window is narrower than the target: letterbox.")) {
        error = "the app did not play the video served in the page's videos' place";
        return {};
    }
    return {share, rss};
}

enum class eSink { XImage, GlImage };

Cost GstPlaying(const std::filesystem::path& video, eSink sink, std::string& error) {
    Setup& s = TheSetup();
    const auto spawned = bench::Clock::now();
    // glimagesink: upright and fitted with bars, as the app shows it;
    // ximagesink: the picture unscaled.
    const bool gl = sink == eSink::GlImage;
    bench::Child gst({"gst-play-1.0", gl ? "--videosink=glimagesink" : "--videosink=ximagesink",
                      "--audiosink=fakesink sync=true", "--no-interactive", video.string()},
                     s.scratch.Path() / "gst.out", s.scratch.Path() / "gst.err");
    // The sinks' windows name no process; on our display each is the only one so named.
    std::string window;
    for (int i = 0; i < 100 && window.empty() && gst.Alive(); ++i) {
        bench::Sleep(0.1);
        if (auto out = bench::RunAndRead(
                {"xdotool", "search", "--onlyvisible", "--name", gl ? "^OpenGL renderer$" : "^gst-play-1.0$"},
                s.scratch.Path()))
            window = out->substr(0, out->find('\n'));
    }
    if (window.empty()) {
        error = "gst-play-1.0 opened no window (is gstreamer1.0-plugins-base-apps installed?)";
        return {};
    }
    bench::RunAndRead(
        {"xdotool", "windowsize", window, std::to_string(kWindowWidth), std::to_string(kWindowHeight)},
        s.scratch.Path());
    bench::Sleep(0.5);
    const double share = bench::CoreShare(gst, kMeasureSeconds);
    const double rss = gst.ResidentMb();
    if (!gst.Alive()) {
        std::ifstream in(gst.ErrFile());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        error = "gst-play-1.0 ended early (" +
                std::to_string(std::chrono::duration<double>(bench::Clock::now() - spawned).count()) +
                " s after its start): " + text.substr(text.size() > 300 ? text.size() - 300 : 0);
        return {};
    }
    return {share, rss};
}

void Playback(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.Ok()) {
        state.SkipWithError("no display, ffmpeg or sample page");
        return;
    }
    const std::filesystem::path file = state.range(0) == 0 ? s.small : s.hd;
    std::string error;
    Cost app, x, gl;
    double appShare = 0, xShare = 0, glShare = 0, appRss = 0, xRss = 0;
    for (auto _ : state) {
        // The baselines just before the app, each iteration.
        x = GstPlaying(file, eSink::XImage, error);
        gl = x.share < 0 ? Cost{} : GstPlaying(file, eSink::GlImage, error);
        app = gl.share < 0 ? Cost{} : AppPlaying(file, error);
        if (app.share < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        appShare += app.share, xShare += x.share, glShare += gl.share;
        appRss += app.rssMb, xRss += x.rssMb;
        state.SetIterationTime(kMeasureSeconds);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["app_pct"] = appShare / n * 100;
    state.counters["ximagesink_pct"] = xShare / n * 100;
    state.counters["glimagesink_pct"] = glShare / n * 100;
    state.counters["ratio_ximagesink"] = appShare / xShare;
    state.counters["ratio_glimagesink"] = appShare / glShare;
    state.counters["app_MB"] = appRss / n;
    state.counters["ximagesink_MB"] = xRss / n;
    state.counters["memory_ratio"] = appRss / xRss;
}

} // namespace

BENCHMARK(RedrawRate)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(Playback)->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.CounterAtLeast("frames shown / video frame rate", "RedrawRate/iterations:1/manual_time", "ratio",
                            0.9);
    reporter.CounterAtMost("frames shown / video frame rate, not the cap",
                           "RedrawRate/iterations:1/manual_time", "ratio", 1.1);
    for (const char* arg : {"0", "1"}) {
        const std::string run = std::string("Playback/") + arg + "/iterations:2/manual_time";
        const std::string size = arg[0] == '0' ? " (320x240)" : " (1280x720)";
        reporter.CounterAtMost("app / gst-play ximagesink, CPU" + size, run, "ratio_ximagesink", 1.5);
        reporter.CounterAtMost("app / gst-play glimagesink, CPU" + size, run, "ratio_glimagesink", 1.0);
        reporter.CounterAtMost("app / gst-play ximagesink, memory" + size, run, "memory_ratio", 1.5);
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ExitCode();
}
