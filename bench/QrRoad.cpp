// The whole road of a QR code, from a camera frame that carries one to
// QRReader::OnQRFound on the main thread: the frame that copies the picture
// and hands it over, the decode on a pool worker, the post through
// QDispatcher and the frame step that runs it. Frames are stepped 0.1 ms
// apart; each iteration carries a fresh code (the reader ignores a code it
// handled while that stays in view). Baseline: a bare zxing-cpp decode of
// the same frame with the same options, on the calling thread. The ratio
// (road / decode) is the number to watch: the road should add little to the
// decode itself (goal: at most 1.5x; the program exits 1 above it). Two more
// cases tell where a difference comes from: the same decode handed to the
// pool and waited for, and a decode of a frame another thread just copied.
// Run: build/release/bench/bench_QrRoad

#define ZX_USE_UTF8
#include "PushedReader.h"
#include "RatioReporter.h"

#include "QrEncoder.h"
#include "engine/core/Node.h"
#include "engine/media/CameraFeed.h"
#include "engine/render/OrthoCamera.h"
#include "engine/render/QuadRenderer.h"
#include "engine/sys/ThreadPool.h"
#include "engine/testing/Harness.h"
#include "qr/QDispatcher.h"
#include "qr/QRReader.h"

#include <ZXing/ReadBarcode.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace engine;
using namespace qrcodes;

namespace {

// The code's text: one per iteration of the road (a code the reader has
// handled is ignored while it stays in view), all of one length, so that
// every code has the same size and modules.
std::string CodeText(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "fox_forest_%04d.mp4", n % 10000);
    return text;
}
const std::string kText = CodeText(0);

Texture CodeFrame(int width, int height, const std::string& text = kText) {
    Texture frame = QrEncoder::CameraLikeFrame(width, height);
    QrEncoder::ComposeRgba(frame, QrEncoder::EncodeRgba(text, 300), (width - 300) / 2, (height - 300) / 2);
    return frame;
}

void ZxingDecode(benchmark::State& state) {
    const Texture frame = CodeFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The options QrDecoder uses.
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true).setTryRotate(true);
    for (auto _ : state) {
        const auto r = ZXing::ReadBarcode(
            ZXing::ImageView(frame.Pixels().data(), frame.Width(), frame.Height(), ZXing::ImageFormat::RGBX),
            hints);
        if (r.text() != kText) {
            state.SkipWithError("the frame did not decode");
            break;
        }
    }
}

// The same decode of a frame that another thread has just copied, as the
// worker finds the main thread's copy: the part of the road's extra time
// that is the pixels moving between cores rather than the road itself.
void ZxingDecodeOfAFreshCopy(benchmark::State& state) {
    const Texture frame = CodeFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true).setTryRotate(true);
    std::vector<std::uint8_t> copy;
    for (auto _ : state) {
        state.PauseTiming();
        std::thread([&] { copy = frame.Pixels(); }).join();
        state.ResumeTiming();
        const auto r = ZXing::ReadBarcode(
            ZXing::ImageView(copy.data(), frame.Width(), frame.Height(), ZXing::ImageFormat::RGBX), hints);
        if (r.text() != kText) {
            state.SkipWithError("the frame did not decode");
            break;
        }
    }
}

// The same decode handed to the default pool and waited for: the road
// without the reader's copy, the dispatcher and the frames.
void ZxingDecodeOnThePool(benchmark::State& state) {
    const Texture frame = CodeFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true).setTryRotate(true);
    for (auto _ : state) {
        std::atomic<int> found{0};
        ThreadPool::Default().QueueUserWorkItem([&] {
            const auto r = ZXing::ReadBarcode(ZXing::ImageView(frame.Pixels().data(), frame.Width(),
                                                               frame.Height(), ZXing::ImageFormat::RGBX),
                                              hints);
            found.store(r.text() == kText ? 1 : 2, std::memory_order_release);
        });
        while (found.load(std::memory_order_acquire) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (found.load() != 1) {
            state.SkipWithError("the frame did not decode");
            break;
        }
    }
}

// The reader alone on a screen with a pushed feed and no app around it:
// OnQRFound stops reading (and finds no book), which is the end of the road.
void FrameToOnQRFound(benchmark::State& state) {
    bench::PushedReader screen;
    Harness& h = screen.h;
    QRReader* reader = screen.reader;
    if (!reader || !reader->Feed()->IsPlaying()) {
        state.SkipWithError("the reader did not start its camera");
        return;
    }
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh code each time, read by a reader that reads again.
        const std::string text = CodeText(++n);
        const Texture frame = CodeFrame(width, height, text);
        reader->StartReadingFromCamera();
        const auto idle = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reader->DecoderFlag() != 1 && std::chrono::steady_clock::now() < idle) {
        }
        std::vector<std::uint8_t> pixels = frame.Pixels();
        state.ResumeTiming();
        reader->Feed()->PushFrame(frame.Width(), frame.Height(), std::move(pixels));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reader->Feed()->IsPlaying() && std::chrono::steady_clock::now() < deadline) {
            h.Step();
            // A frame loop waits between frames; one that spun would take the
            // worker's core (or its sibling) away from the decode.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (reader->ScanResult() != text) {
            state.SkipWithError("the code did not reach OnQRFound");
            break;
        }
    }
}

} // namespace

BENCHMARK(ZxingDecode)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(ZxingDecodeOfAFreshCopy)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(ZxingDecodeOnThePool)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(FrameToOnQRFound)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    // The road's goal: at most half a decode more than the decode itself.
    reporter.AtMost("frame to OnQRFound / zxing decode, 1280x720", "FrameToOnQRFound/1280/720",
                    "ZxingDecode/1280/720", 1.5);
    reporter.AtMost("frame to OnQRFound / zxing decode, 1920x1080", "FrameToOnQRFound/1920/1080",
                    "ZxingDecode/1920/1080", 1.5);
    reporter.Add("frame to OnQRFound / decode on the pool, 1280x720", "FrameToOnQRFound/1280/720",
                 "ZxingDecodeOnThePool/1280/720");
    reporter.Add("frame to OnQRFound / decode on the pool, 1920x1080", "FrameToOnQRFound/1920/1080",
                 "ZxingDecodeOnThePool/1920/1080");
    reporter.Add("decode of a fresh copy / zxing decode, 1280x720", "ZxingDecodeOfAFreshCopy/1280/720",
                 "ZxingDecode/1280/720");
    reporter.Add("decode of a fresh copy / zxing decode, 1920x1080", "ZxingDecodeOfAFreshCopy/1920/1080",
                 "ZxingDecode/1920/1080");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ExitCode();
}
