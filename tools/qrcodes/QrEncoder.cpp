/*
 * Makes QR codes as module grids or RGBA pictures and pastes pictures into one another. Modules
 * has ZXing build the bare grid, EncodeRgba enlarges it and adds the white border, and
 * EncodeTexture puts that picture behind a shared pointer. ComposeRgba sends each source pixel
 * through Mapping, which holds the turn and mirror arithmetic; Transformed is the same paste into
 * a new picture of the turned size. Encoding failures come back as empty results with a reason,
 * and nothing is kept between calls.
 */
#include "QrEncoder.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace qrcodes {

using engine::eFilterMode;

namespace {

constexpr int kQuietModules = 4;

// Where pixel (x, y) of a w x h image lands after the turn and the mirror,
// in an image of size (tw, th).
struct Mapping {
    // The size of the source image, before the turn.
    int w, h;
    eQuarterTurn turn;
    eMirror mirror;

    // A quarter turn swaps the sides: 3 x 2 becomes 2 x 3.
    int OutWidth() const { return (turn == eQuarterTurn::Cw90 || turn == eQuarterTurn::Cw270) ? h : w; }
    int OutHeight() const { return (turn == eQuarterTurn::Cw90 || turn == eQuarterTurn::Cw270) ? w : h; }

    // For x in [0, w) and y in [0, h) the result lies inside OutWidth() x OutHeight(). In a 3 x 2
    // image turned Cw90, (0, 0) goes to (1, 0), the top right corner; a Horizontal mirror then
    // takes it to (0, 0).
    std::pair<int, int> Map(int x, int y) const {
        int tx = x, ty = y;
        switch (turn) {
        case eQuarterTurn::None:
            break;
        case eQuarterTurn::Cw90: // the left column becomes the top row
            tx = h - 1 - y;
            ty = x;
            break;
        case eQuarterTurn::Cw180:
            tx = w - 1 - x;
            ty = h - 1 - y;
            break;
        case eQuarterTurn::Cw270:
            tx = y;
            ty = w - 1 - x;
            break;
        }
        // The mirror acts on the turned picture, so it needs the output size; w and h would
        // misplace pixels of a non-square image after a quarter turn.
        if (mirror == eMirror::Horizontal)
            tx = OutWidth() - 1 - tx;
        else if (mirror == eMirror::Vertical)
            ty = OutHeight() - 1 - ty;
        return {tx, ty};
    }
};

} // namespace

// ZXing reports text it cannot encode by throwing; the exception stops here and becomes a count of
// 0 with its message in `error`. An old message is cleared first, so a non-empty `error` belongs
// to this call.
QrModules QrEncoder::Modules(std::string_view text, eErrorCorrection level, std::string* error) {
    if (error)
        error->clear();
    ZXing::BitMatrix matrix;
    try {
        // Width and height 0 with no margin: one pixel a module, no quiet zone.
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        writer.setEncoding(ZXing::CharacterSet::UTF8).setMargin(0);
        if (level == eErrorCorrection::Medium)
            writer.setEccLevel(4); // of 0 to 8; QR codes have L, M, Q and H
        matrix = writer.encode(std::string(text), 0, 0);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return {};
    }
    QrModules modules;
    // This path sets no message, which is why EncodeRgba has "no modules" to fall back on.
    if (matrix.width() <= 0 || matrix.height() != matrix.width())
        return modules;
    modules.count = matrix.width();
    modules.dark.resize(static_cast<std::size_t>(modules.count) * modules.count);
    for (int y = 0; y < modules.count; ++y)
        for (int x = 0; x < modules.count; ++x)
            modules.dark[static_cast<std::size_t>(y) * modules.count + x] = matrix.get(x, y);
    return modules;
}

Texture QrEncoder::EncodeRgba(std::string_view text, int size, std::string* error) {
    std::string reason;
    const QrModules modules = Modules(text, eErrorCorrection::Low, &reason);
    const int count = modules.count;
    if (count <= 0) {
        if (error)
            *error = "QR encode failed: " + (reason.empty() ? std::string("no modules") : reason);
        return {};
    }
    if (error)
        error->clear();
    // 21 modules at size 321: span 29, scale 321 / 29 = 11, side 321, offset (321 - 231) / 2 = 45,
    // just over four modules of border. 57 modules at size 60: span 65, so scale is held at 1 and
    // side grows to 65.
    const int span = count + 2 * kQuietModules;
    const int scale = std::max(1, size / span);
    const int side = std::max(size, span * scale);
    const int offset = (side - count * scale) / 2;

    // Starts as opaque white, so just the dark modules are drawn and their alpha is left as it is.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4, 255);
    for (int my = 0; my < count; ++my)
        for (int mx = 0; mx < count; ++mx) {
            if (!modules.Dark(mx, my))
                continue;
            for (int py = 0; py < scale; ++py) {
                // The leftmost pixel of this module in picture row offset + my * scale + py.
                std::uint8_t* row = &rgba[(static_cast<std::size_t>(offset + my * scale + py) * side +
                                           static_cast<std::size_t>(offset + mx * scale)) *
                                          4];
                for (int px = 0; px < scale; ++px) {
                    row[px * 4 + 0] = 0;
                    row[px * 4 + 1] = 0;
                    row[px * 4 + 2] = 0;
                }
            }
        }
    Texture out;
    out.SetPixels(side, side, std::move(rgba));
    // Point sampling keeps the module edges sharp when the picture is drawn at another size.
    out.filterMode = eFilterMode::Point;
    return out;
}

// Failure gives a null pointer, not an empty texture; EncodeRgba has then already filled `error`.
TexturePtr QrEncoder::EncodeTexture(std::string_view text, int size, std::string* error) {
    Texture code = EncodeRgba(text, size, error);
    if (code.IsEmpty())
        return nullptr;
    return std::make_shared<Texture>(std::move(code));
}

Texture QrEncoder::CameraLikeFrame(int width, int height) {
    Texture frame;
    if (width <= 0 || height <= 0)
        return frame;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    std::uint32_t noise = 0x9e3779b9u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic is required here: it wraps around by definition, while signed
            // overflow would be undefined.
            noise = noise * 1664525u + 1013904223u; // fixed LCG: same frame for the same size
            // Brightens to the right and downwards, from 150 at the top left to at most 238. The
            // noise below adds -6 to 6, so v stays within 144 to 244.
            const int base = 150 + (60 * x) / width + (30 * y) / height;
            const int v = std::clamp(base + static_cast<int>((noise >> 24) % 13) - 6, 0, 255);
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(v);
            // Less green and still less blue give the grey a slightly warm tint.
            p[1] = static_cast<std::uint8_t>(std::max(0, v - 4));
            p[2] = static_cast<std::uint8_t>(std::max(0, v - 12));
            p[3] = 255;
        }
    frame.SetPixels(width, height, std::move(rgba));
    return frame;
}

// Copies all four bytes without blending, so transparent source pixels replace what was there.
// `image` must not be `frame` itself, since pixels are read while others are being written.
void QrEncoder::ComposeRgba(Texture& frame, const Texture& image, int x, int y, eQuarterTurn turn,
                            eMirror mirror) {
    const Mapping map{image.Width(), image.Height(), turn, mirror};
    const int fw = frame.Width();
    const int fh = frame.Height();
    const auto& src = image.Pixels();
    auto& dst = frame.MutablePixels();
    for (int sy = 0; sy < image.Height(); ++sy)
        for (int sx = 0; sx < image.Width(); ++sx) {
            auto [tx, ty] = map.Map(sx, sy);
            tx += x;
            ty += y;
            // Tested per pixel after the turn and the shift, so x and y may be negative; it must
            // come before the index into dst is formed.
            if (tx < 0 || ty < 0 || tx >= fw || ty >= fh)
                continue;
            const std::uint8_t* s = &src[(static_cast<std::size_t>(sy) * image.Width() + sx) * 4];
            std::uint8_t* d = &dst[(static_cast<std::size_t>(ty) * fw + tx) * 4];
            std::copy(s, s + 4, d);
        }
}

Texture QrEncoder::Transformed(const Texture& frame, eQuarterTurn turn, eMirror mirror) {
    const Mapping map{frame.Width(), frame.Height(), turn, mirror};
    // Sized for the turned picture, so the paste at (0, 0) fills it exactly and nothing is cut
    // off.
    Texture out(map.OutWidth(), map.OutHeight());
    ComposeRgba(out, frame, 0, 0, turn, mirror);
    return out;
}

} // namespace qrcodes
