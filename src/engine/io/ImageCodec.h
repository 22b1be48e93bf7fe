#pragma once
// ImageCodec: PNG and JPEG in and out of RGBA8 pixels (rows top to bottom).
// PNG through libspng, JPEG through TurboJPEG. Safe to call from any thread;
// HTTP transfers decode on the network thread, the app encodes icons on the
// main thread (they are small).
//
// Decoding picks the format by the file's signature, not by its name, and
// refuses images wider or taller than kMaxImageSide pixels, so a small file
// cannot claim gigabytes of pixels.

#include "engine/render/Texture.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace engine {

enum class eImageFormat { Unknown, Png, Jpeg };

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes
};

class ImageCodec {
  public:
    static constexpr int kMaxImageSide = 16384;
    static constexpr int kDefaultJpegQuality = 75;

    static eImageFormat DetectFormat(std::span<const std::uint8_t> bytes);

    // The image as RGBA8, or nothing when the bytes are no PNG or JPEG this
    // codec can read.
    static std::optional<DecodedImage> DecodeImage(std::span<const std::uint8_t> bytes);

    // Decodes into `texture`, resizing it to the image. On failure the
    // texture is left as it was and the answer is false.
    static bool LoadImageIntoTexture(Texture& texture, std::span<const std::uint8_t> bytes);

    // JPEG of the texture's colour (alpha is dropped), 4:2:0 subsampling.
    // Empty for an empty texture.
    static std::vector<std::uint8_t> EncodeJpeg(const Texture& texture, int quality = kDefaultJpegQuality);
    static std::vector<std::uint8_t> EncodeJpeg(int width, int height, std::span<const std::uint8_t> rgba,
                                                int quality = kDefaultJpegQuality);

    // Lossless RGBA PNG. Empty for an empty texture.
    static std::vector<std::uint8_t> EncodePng(const Texture& texture);
    static std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgba);
};

} // namespace engine
