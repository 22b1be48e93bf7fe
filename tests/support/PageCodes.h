#pragma once
// PageCodes: every QR code on a printed page's picture, read with zxing-cpp,
// and the pictures of a PDF's pages, rendered with poppler's pdftoppm.

#define ZX_USE_UTF8
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The texts of all QR codes in the picture, sorted.
inline std::vector<std::string> ReadAllCodes(const engine::DecodedImage& page) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true);
    const ZXing::ImageView view(page.rgba.data(), page.width, page.height, ZXing::ImageFormat::RGBX);
    std::vector<std::string> texts;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints))
        if (r.isValid())
            texts.push_back(r.text());
    std::sort(texts.begin(), texts.end());
    return texts;
}

inline std::optional<engine::DecodedImage> ReadPng(const std::filesystem::path& file) {
    const auto bytes = engine::Files::ReadAllBytes(file.string());
    if (!bytes)
        return std::nullopt;
    return engine::ImageCodec::DecodeImage(*bytes);
}

// The PDF's pages as PNG files in `folder` (pdftoppm at `dpi`), in page order;
// empty when pdftoppm fails.
inline std::vector<std::filesystem::path> RenderPdf(const std::filesystem::path& pdf,
                                                    const std::filesystem::path& folder, int dpi) {
    std::filesystem::create_directories(folder);
    const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -png '" + pdf.string() + "' '" +
                                (folder / "page").string() + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::vector<std::filesystem::path> pages;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".png")
            pages.push_back(e.path());
    std::sort(pages.begin(), pages.end()); // pdftoppm pads the page numbers to one width
    return pages;
}

} // namespace testsupport
