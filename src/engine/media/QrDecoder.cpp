/*
 * Reads QR codes from RGBA pictures with ZXing, either one text or all codes with their bounding
 * boxes. Each entry point checks the sizes first, then wraps the caller's pixels in an ImageView
 * and hands it to the library, turning exceptions into an error text. The vector form of Decode
 * only checks the buffer length and passes on to the pointer form.
 */
#include "engine/media/QrDecoder.h"

// Selects the UTF-8 form of the decoder's result text.
#define ZX_USE_UTF8
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <exception>
#include <limits>

namespace engine {

namespace {

ZXing::DecodeHints QrHints() {
    ZXing::DecodeHints hints;
    // Rotation costs next to nothing with the QR reader alone (it is
    // orientation-free already) and catches codes held at an angle.
    hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true).setTryRotate(true);
    return hints;
}

void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

} // namespace

std::optional<std::string> QrDecoder::Decode(const std::uint8_t* rgba, int width, int height,
                                             std::string* error) const {
    // Cleared first, so that an empty error with no result means the picture was readable but held
    // no code.
    SetError(error, {});
    if (!rgba || width <= 0 || height <= 0) {
        SetError(error,
                 "QR decode: empty picture (" + std::to_string(width) + "x" + std::to_string(height) + ")");
        return std::nullopt;
    }
    // Keeps width * height * 4 within int, dividing so that the test itself cannot overflow. At
    // height 1080 the limit is 536870911 / 1080 = 497102 pixels of width.
    if (width > std::numeric_limits<int>::max() / 4 / height) {
        SetError(error, "QR decode: picture too large");
        return std::nullopt;
    }
    try {
        // Built on the first call and shared by later ones; being inside the try, a failure to
        // build it is reported like a decoding failure.
        static const ZXing::DecodeHints hints = QrHints();
        // RGBX reads red, green and blue at bytes 0..2 and ignores the fourth.
        const ZXing::ImageView view(rgba, width, height, ZXing::ImageFormat::RGBX);
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (!result.isValid())
            return std::nullopt;
        return result.text();
    } catch (const std::exception& e) {
        SetError(error, std::string("QR decode failed: ") + e.what());
    } catch (...) {
        SetError(error, "QR decode failed");
    }
    return std::nullopt;
}

std::optional<std::string> QrDecoder::Decode(const std::vector<std::uint8_t>& rgba, int width, int height,
                                             std::string* error) const {
    // Negative sizes count as 0, since casting them to size_t would give huge numbers. 640x480
    // needs 1228800 bytes.
    const auto expected = static_cast<std::size_t>(width > 0 ? width : 0) *
                          static_cast<std::size_t>(height > 0 ? height : 0) * 4;
    // Sizes of zero or less skip this test and are reported by the pointer form instead.
    if (width > 0 && height > 0 && rgba.size() != expected) {
        SetError(error, "QR decode: the buffer holds " + std::to_string(rgba.size()) + " bytes, " +
                            std::to_string(width) + "x" + std::to_string(height) + " RGBA needs " +
                            std::to_string(expected));
        return std::nullopt;
    }
    return Decode(rgba.empty() ? nullptr : rgba.data(), width, height, error);
}

std::vector<QrCodeFound> QrDecoder::DecodeAll(const std::vector<std::uint8_t>& rgba, int width, int height,
                                              std::string* error) const {
    SetError(error, {});
    std::vector<QrCodeFound> found;
    const auto expected = static_cast<std::size_t>(width > 0 ? width : 0) *
                          static_cast<std::size_t>(height > 0 ? height : 0) * 4;
    // Any mismatch ends here, so the view below covers exactly the bytes the vector holds.
    if (width <= 0 || height <= 0 || rgba.size() != expected) {
        SetError(error, "QR decode: the buffer does not hold a " + std::to_string(width) + "x" +
                            std::to_string(height) + " RGBA picture");
        return found;
    }
    try {
        static const ZXing::DecodeHints hints = QrHints();
        const ZXing::ImageView view(rgba.data(), width, height, ZXing::ImageFormat::RGBX);
        for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
            if (!r.isValid())
                continue;
            QrCodeFound code;
            code.text = r.text();
            const auto& corners = r.position();
            // The box starts as a single point at the first corner and grows to take in the
            // others, so it stays upright for a tilted code: corners (10,20), (50,10), (60,50),
            // (20,60) give left 10, right 60, top 10, bottom 60.
            code.left = code.right = corners[0].x;
            code.top = code.bottom = corners[0].y;
            for (const auto& p : corners) {
                code.left = std::min(code.left, p.x);
                code.right = std::max(code.right, p.x);
                code.top = std::min(code.top, p.y);
                code.bottom = std::max(code.bottom, p.y);
            }
            found.push_back(std::move(code));
        }
    } catch (const std::exception& e) {
        SetError(error, std::string("QR decode failed: ") + e.what());
        // Codes collected before the exception are dropped, so a caller never gets a partial list
        // together with an error.
        found.clear();
    } catch (...) {
        SetError(error, "QR decode failed");
        found.clear();
    }
    return found;
}

} // namespace engine
