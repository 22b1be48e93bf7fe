#pragma once
// Camera pictures of QR codes that are hard to read, for the decoder's tests
// and benchmark: a code seen at a slant, out of focus, noisy, scuffed or in
// dim light. Each is the same for the same arguments (fixed seeds).

#include "QrEncoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

using qrcodes::QrEncoder;
using qrcodes::Texture;

namespace qrpictures_detail {

// The projective map of the unit square onto the quadrilateral p0..p3
// (corners in order round it), as a 3 x 3 matrix, row by row.
inline std::array<double, 9> SquareToQuad(const std::array<std::pair<double, double>, 4>& p) {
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

inline std::array<double, 9> Inverse(const std::array<double, 9>& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
            (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
            (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
}

} // namespace qrpictures_detail

// A box blur of radius `r` (out of focus) over red, green and blue.
inline Texture Blurred(Texture frame, int r) {
    const int w = frame.Width(), h = frame.Height();
    const auto& px = frame.Pixels();
    std::vector<std::uint8_t> out = px;
    const int area = (2 * r + 1) * (2 * r + 1);
    for (int y = r; y < h - r; ++y)
        for (int x = r; x < w - r; ++x)
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx)
                        sum += px[(static_cast<std::size_t>(y + dy) * w + x + dx) * 4 + k];
                out[(static_cast<std::size_t>(y) * w + x) * 4 + k] = static_cast<std::uint8_t>(sum / area);
            }
    frame.MutablePixels() = std::move(out);
    return frame;
}

// Sensor noise: each colour byte moved by a normal draw of `sigma`.
inline Texture Noisy(Texture frame, double sigma, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    auto& px = frame.MutablePixels();
    for (std::size_t i = 0; i < px.size(); ++i)
        if (i % 4 != 3)
            px[i] = static_cast<std::uint8_t>(std::clamp(px[i] + noise(random), 0.0, 255.0));
    return frame;
}

// Scuffs: a `share` of the pixels in the square (x, y, size) flipped between
// black and white.
inline Texture Scuffed(Texture frame, double share, int x0, int y0, int size, unsigned seed = 5) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    auto& px = frame.MutablePixels();
    for (int y = y0; y < std::min(y0 + size, frame.Height()); ++y)
        for (int x = x0; x < std::min(x0 + size, frame.Width()); ++x)
            if (draw(random) < share) {
                std::uint8_t* p = &px[(static_cast<std::size_t>(y) * frame.Width() + x) * 4];
                const std::uint8_t v = p[0] > 128 ? 0 : 255;
                p[0] = p[1] = p[2] = v;
            }
    return frame;
}

// The picture in dim light: every colour byte scaled by `light` (0..1).
inline Texture Dimmed(Texture frame, double light) {
    auto& px = frame.MutablePixels();
    for (std::size_t i = 0; i < px.size(); ++i)
        if (i % 4 != 3)
            px[i] = static_cast<std::uint8_t>(px[i] * light);
    return frame;
}

// A code of `text` as a camera held at a slant sees it in a 1280 x 720 frame:
// warped onto a trapezium (the top edge farther away), its ink under the
// room's light, out of focus (a 5 x 5 box) and with noise (sigma 10).
inline Texture Photographed(std::string_view text) {
    using namespace qrpictures_detail;
    Texture frame = QrEncoder::CameraLikeFrame(1280, 720);
    const Texture code = QrEncoder::EncodeRgba(text, 300);
    const auto back = Inverse(SquareToQuad({{{560, 210}, {800, 235}, {850, 560}, {480, 520}}}));
    const int w = frame.Width();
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
            for (int k = 0; k < 3; ++k)
                dst[k] = static_cast<std::uint8_t>(src[k] * 0.8 + 25);
        }
    return Noisy(Blurred(std::move(frame), 2), 10.0);
}

} // namespace testsupport
