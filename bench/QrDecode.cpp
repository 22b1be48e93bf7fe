// What the decoder's harder search costs per camera frame, against the
// baseline of the decoder library's quick pass over the same 1280 x 720 frame.
// Run: build/release/bench/bench_QrDecode. The ratio QrDecoder / quick pass per
// case, printed at the end (medians with --benchmark_repetitions), is the
// number to watch; decodes run on a pool worker, at most 5 a second.

#define ZX_USE_UTF8
#include "RatioReporter.h"

#include "QrEncoder.h"
#include "engine/media/QrDecoder.h"

#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

using namespace engine;
using namespace qrcodes;

namespace {

Texture Frame(bool withCode) {
    Texture frame = QrEncoder::CameraLikeFrame(1280, 720);
    if (withCode)
        QrEncoder::ComposeRgba(frame, QrEncoder::EncodeRgba("fox_forest_01.mp4", 220), 900, 400);
    return frame;
}

void Baseline_QuickPass(benchmark::State& state) {
    const Texture frame = Frame(state.range(0) != 0);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(false).setTryRotate(false);
    for (auto _ : state) {
        auto r = ZXing::ReadBarcode(
            ZXing::ImageView(frame.Pixels().data(), frame.Width(), frame.Height(), ZXing::ImageFormat::RGBX),
            hints);
        benchmark::DoNotOptimize(r);
    }
}

void QrDecoder_TryHarder(benchmark::State& state) {
    const Texture frame = Frame(state.range(0) != 0);
    const QrDecoder decoder;
    for (auto _ : state) {
        auto text = decoder.Decode(frame.Pixels(), frame.Width(), frame.Height());
        benchmark::DoNotOptimize(text);
    }
}

} // namespace

// Argument: 1 = a code in the frame, 0 = none (most frames while scanning).
BENCHMARK(Baseline_QuickPass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(QrDecoder_TryHarder)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.Add("decode, a code in the frame (QrDecoder / quick pass)", "QrDecoder_TryHarder/1",
                 "Baseline_QuickPass/1");
    reporter.Add("decode, no code in the frame (QrDecoder / quick pass)", "QrDecoder_TryHarder/0",
                 "Baseline_QuickPass/0");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
