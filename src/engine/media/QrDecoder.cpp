#include "engine/media/QrDecoder.h"

#include "engine/media/QrPicture.h"

// Selects the UTF-8 form of the decoder's result text.
#define ZX_USE_UTF8
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <exception>

namespace engine {

using qr_picture::SetError;

namespace {

// The quick pass: the QR reader alone, without the harder search, on the
// picture cut at a fixed grey level (a fraction of the cost of the local-
// average binarizer). A code printed dark on light paper under ordinary light
// reads here, at any angle and mirrored too (the QR detector is orientation-
// free, so quarter turns add nothing).
ZXing::DecodeHints QuickHints() {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode)
        .setTryHarder(false)
        .setTryRotate(false)
        .setBinarizer(ZXing::Binarizer::FixedThreshold);
    return hints;
}

// The harder search: a binarizer that follows the local light (dim rooms,
// shadows across the page), more scan lines, a second, closed binarization
// for blurred and noisy codes, and quarter turns. It costs several quick
// passes, so Decode runs it only when the quick one finds nothing: every
// picture it reads is still read.
ZXing::DecodeHints HarderHints() {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true).setTryRotate(true);
    return hints;
}

} // namespace

std::optional<std::string> QrDecoder::Decode(const std::uint8_t* rgba, int width, int height,
                                             std::string* error) const {
    SetError(error, {});
    if (!qr_picture::Usable(rgba, width, height, error))
        return std::nullopt;
    try {
        static const ZXing::DecodeHints quick = QuickHints();
        static const ZXing::DecodeHints harder = HarderHints();
        // RGBX reads red, green and blue at bytes 0..2 and ignores the fourth.
        const ZXing::ImageView view(rgba, width, height, ZXing::ImageFormat::RGBX);
        ZXing::Result result = ZXing::ReadBarcode(view, quick);
        if (!result.isValid())
            result = ZXing::ReadBarcode(view, harder);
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

std::vector<QrCodeFound> QrDecoder::DecodeAll(const std::vector<std::uint8_t>& rgba, int width, int height,
                                              std::string* error) const {
    SetError(error, {});
    std::vector<QrCodeFound> found;
    if (!qr_picture::HoldsPicture(rgba, width, height, error))
        return found;
    try {
        // A page's codes are all wanted: a quick pass that reads some of
        // them would hide the rest, so the whole picture gets the harder
        // search (a page is decoded once, not frame after frame).
        static const ZXing::DecodeHints hints = HarderHints();
        const ZXing::ImageView view(rgba.data(), width, height, ZXing::ImageFormat::RGBX);
        for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
            if (!r.isValid())
                continue;
            QrCodeFound code;
            code.text = r.text();
            const auto& corners = r.position();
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
        found.clear();
    } catch (...) {
        SetError(error, "QR decode failed");
        found.clear();
    }
    return found;
}

} // namespace engine
