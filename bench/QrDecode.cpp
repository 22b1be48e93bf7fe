// What QrDecoder costs per camera frame, against two baselines over the same
// 1280 x 720 frame in the same run, both a raw call of the decoder library:
// its quick QR-only pass with its default binarizer, and its harder search
// (what every frame paid when the decoder ran that search alone). Three frames: a
// synthetic one with a code pasted upright, the same without a code (most
// frames while scanning: it pays the quick pass and then the harder search),
// and a photographed-looking one: the code seen at a slant (perspective), out
// of focus (blur) and with sensor noise.
// Run: build/release/bench/bench_QrDecode. The ratios, printed at the end
// (medians with --benchmark_repetitions), are the numbers to watch; decodes
// run on a pool worker, at most 5 a second. Goals: a frame with a code at
// most 2x the library's quick pass and half its harder search, one without
// at most 1.5x the harder search alone (it pays both passes), and the codes
// read; the program exits 1 otherwise.

#define ZX_USE_UTF8
#include "RatioReporter.h"

#include "QrEncoder.h"
#include "engine/media/QrDecoder.h"
#include "support/QrPictures.h"

#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

using namespace engine;
using namespace qrcodes;

namespace {

constexpr const char* kText = "fox_forest_01.mp4";

enum eFrame { kNoCode = 0, kUpright = 1, kPhotographed = 2 };

Texture Frame(int kind) {
    Texture frame = QrEncoder::CameraLikeFrame(1280, 720);
    if (kind == kUpright)
        QrEncoder::ComposeRgba(frame, QrEncoder::EncodeRgba(kText, 220), 900, 400);
    if (kind == kPhotographed)
        frame = testsupport::Photographed(kText);
    return frame;
}

void Baseline_QuickPass(benchmark::State& state) {
    const Texture frame = Frame(static_cast<int>(state.range(0)));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(false).setTryRotate(false);
    for (auto _ : state) {
        auto r = ZXing::ReadBarcode(
            ZXing::ImageView(frame.Pixels().data(), frame.Width(), frame.Height(), ZXing::ImageFormat::RGBX),
            hints);
        benchmark::DoNotOptimize(r);
    }
}

void Baseline_HarderSearch(benchmark::State& state) {
    const Texture frame = Frame(static_cast<int>(state.range(0)));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true).setTryRotate(true);
    for (auto _ : state) {
        auto r = ZXing::ReadBarcode(
            ZXing::ImageView(frame.Pixels().data(), frame.Width(), frame.Height(), ZXing::ImageFormat::RGBX),
            hints);
        benchmark::DoNotOptimize(r);
    }
}

void QrDecoder_Decode(benchmark::State& state) {
    const Texture frame = Frame(static_cast<int>(state.range(0)));
    const QrDecoder decoder;
    std::optional<std::string> text;
    for (auto _ : state) {
        text = decoder.Decode(frame.Pixels(), frame.Width(), frame.Height());
        benchmark::DoNotOptimize(text);
    }
    if (state.range(0) != kNoCode && text != kText)
        state.SkipWithError("the decoder did not read the code in the frame");
}

} // namespace

// Argument: 1 = a code pasted upright, 0 = none (most frames while
// scanning), 2 = a photographed-looking code.
BENCHMARK(Baseline_QuickPass)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(Baseline_HarderSearch)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(QrDecoder_Decode)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.AtMost("decode, a code upright (QrDecoder / quick pass)", "QrDecoder_Decode/1",
                    "Baseline_QuickPass/1", 2.0);
    reporter.AtMost("decode, a photographed code (QrDecoder / quick pass)", "QrDecoder_Decode/2",
                    "Baseline_QuickPass/2", 2.0);
    reporter.AtMost("decode, a code upright (QrDecoder / harder search alone)", "QrDecoder_Decode/1",
                    "Baseline_HarderSearch/1", 0.5);
    reporter.AtMost("decode, a photographed code (QrDecoder / harder search alone)", "QrDecoder_Decode/2",
                    "Baseline_HarderSearch/2", 0.5);
    reporter.Add("decode, no code in the frame (QrDecoder / quick pass)", "QrDecoder_Decode/0",
                 "Baseline_QuickPass/0");
    reporter.AtMost("decode, no code in the frame (QrDecoder / harder search alone)", "QrDecoder_Decode/0",
                    "Baseline_HarderSearch/0", 1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ExitCode();
}
