#pragma once
// ImageCodec: PNG and JPEG in and out of RGBA8 pixels (rows top to bottom).
// PNG through libspng, JPEG through TurboJPEG. Safe to call from any thread;
// HTTP transfers decode on the network thread, the app encodes icons on the
// main thread (they are small).
//
// Decoding picks the format by the file's signature, not by its name, and
// refuses images wider or taller than kMaxImageSide pixels (or the caller's
// smaller bound) before it allocates any pixel, so a small file cannot claim
// gigabytes. A caller that draws the picture small asks for it at that size:
// JPEG decodes straight at a reduced scale where it can, and what remains is
// shrunk by ImageScaler.

#include "engine/io/ImageScaler.h"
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

inline constexpr int kMaxImageSide = 16384;

// What a decode may accept and at which size it delivers.
struct ImageDecodeOptions {
    // An image whose header declares a wider or taller picture is refused.
    int maxSide = kMaxImageSide;
    // A larger picture is delivered shrunk to fit within this size, its
    // aspect ratio kept; a side of 0 is free. Never enlarged.
    ImageSize fitWithin{};
};

class ImageCodec {
  public:
    static constexpr int kMaxImageSide = engine::kMaxImageSide;
    static constexpr int kDefaultJpegQuality = 75;

    static eImageFormat DetectFormat(std::span<const std::uint8_t> bytes);

    // The picture size a PNG or JPEG header declares, read without decoding;
    // nothing when the bytes carry no readable header.
    static std::optional<ImageSize> ReadSize(std::span<const std::uint8_t> bytes);

    // The image as RGBA8, or nothing when the bytes are no PNG or JPEG this
    // codec can read, or declare more than `options.maxSide` on a side.
    static std::optional<DecodedImage> DecodeImage(std::span<const std::uint8_t> bytes,
                                                   const ImageDecodeOptions& options = {});

    // Decodes into `texture`, resizing it to the image. On failure the
    // texture is left as it was and the answer is false.
    static bool LoadImageIntoTexture(Texture& texture, std::span<const std::uint8_t> bytes,
                                     const ImageDecodeOptions& options = {});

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
