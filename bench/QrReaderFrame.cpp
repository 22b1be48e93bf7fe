// The main thread's cost of a scanning frame: the frame in which the QR
// reader takes a new camera picture, copies its pixels and hands them to a
// pool worker, on a screen that holds only the reader and its quad. Baseline:
// a bare memcpy of the same frame into a buffer that is already there. The
// ratio (frame / memcpy) is the number to watch: close to 1 means the copy is
// all the main thread pays.
//
// Both start from the same cache state: the picture has just been written
// (as a camera frame handed over is) and everything else was pushed out of
// the caches by a large write, as a decode between two scans does.
// Run: build/release/bench/bench_QrReaderFrame

#include "PushedReader.h"
#include "RatioReporter.h"

#include "QrEncoder.h"
#include "engine/core/Node.h"
#include "engine/media/CameraFeed.h"
#include "engine/render/OrthoCamera.h"
#include "engine/render/QuadRenderer.h"
#include "engine/testing/Harness.h"
#include "qr/QDispatcher.h"
#include "qr/QRReader.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace engine;
using namespace qrcodes;

namespace {

struct ReaderScreen : bench::PushedReader {
    bool WaitDecoderFree() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reader->DecoderFlag() != 1)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        return true;
    }
};

// Writes twice the last-level cache, so what was there before is gone.
void EvictCaches() {
    static std::vector<std::uint8_t> scratch(64u << 20);
    static std::uint8_t value = 0;
    std::memset(scratch.data(), ++value, scratch.size());
    benchmark::ClobberMemory();
}

void Memcpy(benchmark::State& state) {
    const Texture frame =
        QrEncoder::CameraLikeFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<std::uint8_t> source(frame.Pixels().size());
    std::vector<std::uint8_t> copy(frame.Pixels().size());
    for (auto _ : state) {
        state.PauseTiming();
        EvictCaches();
        std::memcpy(source.data(), frame.Pixels().data(), source.size());
        state.ResumeTiming();
        std::memcpy(copy.data(), source.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * copy.size()));
}

void ScanningFrame(benchmark::State& state) {
    ReaderScreen s;
    if (!s.reader) {
        state.SkipWithError("the reader did not start its camera");
        return;
    }
    const Texture frame =
        QrEncoder::CameraLikeFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        if (!s.WaitDecoderFree()) {
            state.SkipWithError("the decoder stayed busy");
            break;
        }
        const int before = s.reader->DecodesStarted();
        EvictCaches();
        s.reader->Feed()->PushFrame(frame.Width(), frame.Height(), frame.Pixels());
        state.ResumeTiming();
        s.h.Step();
        if (s.reader->DecodesStarted() != before + 1) {
            state.SkipWithError("a frame started no decode");
            break;
        }
    }
    s.WaitDecoderFree();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.Pixels().size()));
}

// The same screen's frame without a new picture: what the frame costs
// besides the reader's work.
void IdleFrame(benchmark::State& state) {
    ReaderScreen s;
    for (auto _ : state)
        s.h.Step();
}

} // namespace

BENCHMARK(Memcpy)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(ScanningFrame)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(IdleFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.Add("scanning frame / memcpy, 1280x720", "ScanningFrame/1280/720", "Memcpy/1280/720");
    reporter.Add("scanning frame / memcpy, 1920x1080", "ScanningFrame/1920/1080", "Memcpy/1920/1080");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
