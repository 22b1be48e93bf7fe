// What the decoder's harder search costs per camera frame, against the
// baseline of the decoder library's quick QR-only pass over the same
// 1280 x 720 frame, on three frames: a synthetic one with a code pasted
// upright (the search is cheap), the same without a code (most frames while
// scanning), and a photographed-looking one: the code seen at a slant
// (perspective), out of focus (blur) and with sensor noise.
// Run: build/release/bench/bench_QrDecode. The ratio QrDecoder / quick pass per
// case, printed at the end (medians with --benchmark_repetitions), is the
// number to watch; decodes run on a pool worker, at most 5 a second. Goal:
// at most 2x on every frame, and the photographed code read; the program
// exits 1 otherwise.

#define ZX_USE_UTF8
#include "RatioReporter.h"

#include "QrEncoder.h"
#include "engine/media/QrDecoder.h"

#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <utility>

using namespace engine;
using namespace qrcodes;

namespace {

constexpr const char* kText = "fox_forest_01.mp4";

enum eFrame { kNoCode = 0, kUpright = 1, kPhotographed = 2 };

// The projective map of the unit square onto the quadrilateral p0..p3
// (corners in order round it), as a 3 x 3 matrix, row by row.
std::array<double, 9> SquareToQuad(const std::array<std::pair<double, double>, 4>& p) {
    const auto [x0, y0] = p[0];
    const auto [x1, y1] = p[1];
    const auto [x2, y2] = p[2];
    const auto [x3, y3] = p[3];
    const double dx1 = x1 - x2, dx2 = x3 - x2, sx = x0 - x1 + x2 - x3;
    const double dy1 = y1 - y2, dy2 = y3 - y2, sy = y0 - y1 + y2 - y3;
    const double den = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - dx2 * sy) / den;
    const double h = (dx1 * sy - sx * dy1) / den;
    return {x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1};
}

std::array<double, 9> Inverse(const std::array<double, 9>& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

// A code as a camera held at a slant sees it: warped onto a trapezium,
// blurred (a 5 x 5 box, out of focus) and with noise (sigma 10, fixed seed).
Texture Photographed(Texture frame) {
    const Texture code = QrEncoder::EncodeRgba(kText, 300);
    // The code's corners on the frame: the top edge farther away (shorter).
    const auto back = Inverse(SquareToQuad({{{560, 210}, {800, 235}, {850, 560}, {480, 520}}}));
    const int w = frame.Width(), h = frame.Height();
    auto& px = frame.MutablePixels();
    for (int y = 150; y < 620; ++y)
        for (int x = 420; x < 900; ++x) {
            const double q = back[6] * x + back[7] * y + back[8];
            const double u = (back[0] * x + back[1] * y + back[2]) / q;
            const double v = (back[3] * x + back[4] * y + back[5]) / q;
            if (u < 0 || u >= 1 || v < 0 || v >= 1)
                continue;
            const int cx = static_cast<int>(u * code.Width()), cy = static_cast<int>(v * code.Height());
            const std::uint8_t* src = &code.Pixels()[(static_cast<std::size_t>(cy) * code.Width() + cx) * 4];
            std::uint8_t* dst = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            for (int k = 0; k < 3; ++k) // printed ink under the room's light
                dst[k] = static_cast<std::uint8_t>(src[k] * 0.8 + 25);
        }
    std::vector<std::uint8_t> blurred = px;
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x)
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        sum += px[(static_cast<std::size_t>(y + dy) * w + x + dx) * 4 + k];
                blurred[(static_cast<std::size_t>(y) * w + x) * 4 + k] = static_cast<std::uint8_t>(sum / 25);
            }
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 10.0);
    for (std::size_t i = 0; i < blurred.size(); ++i)
        if (i % 4 != 3)
            blurred[i] = static_cast<std::uint8_t>(std::clamp(blurred[i] + noise(random), 0.0, 255.0));
    px = std::move(blurred);
    return frame;
}

Texture Frame(int kind) {
    Texture frame = QrEncoder::CameraLikeFrame(1280, 720);
    if (kind == kUpright)
        QrEncoder::ComposeRgba(frame, QrEncoder::EncodeRgba(kText, 220), 900, 400);
    if (kind == kPhotographed)
        frame = Photographed(std::move(frame));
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

void QrDecoder_TryHarder(benchmark::State& state) {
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
BENCHMARK(QrDecoder_TryHarder)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    reporter.AtMost("decode, a code upright (QrDecoder / quick pass)", "QrDecoder_TryHarder/1",
                    "Baseline_QuickPass/1", 2.0);
    reporter.AtMost("decode, no code in the frame (QrDecoder / quick pass)", "QrDecoder_TryHarder/0",
                    "Baseline_QuickPass/0", 2.0);
    reporter.AtMost("decode, a photographed code (QrDecoder / quick pass)", "QrDecoder_TryHarder/2",
                    "Baseline_QuickPass/2", 2.0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.ExitCode();
}
