/*
 * Turns PNG and JPEG bytes into 8-bit RGBA pixels and back, using libspng and TurboJPEG.
 * DetectFormat chooses the decoder from the leading bytes; PNG is decoded at full size, JPEG at a
 * reduced size where possible, and FitDecoded then does the remaining shrinking. Library contexts
 * are created and freed within a single call, so nothing is shared between calls. Failure shows as
 * an empty optional, false or an empty vector.
 */
#include "engine/io/ImageCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <spng.h>
#include <turbojpeg.h>

namespace engine {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Reads only as far as the header and decodes no pixels, so a result does not prove that the rest
// of the file is intact.
std::optional<ImageSize> PngSize(std::span<const std::uint8_t> bytes) {
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx)
        return std::nullopt;
    std::optional<ImageSize> out;
    // The header as declared: no image limit here, the caller judges it.
    spng_set_image_limits(ctx, 0x7fffffff, 0x7fffffff);
    spng_ihdr ihdr{};
    // The limit set above is the largest 32-bit int, so a width or height that gets through fits
    // the int fields of ImageSize.
    if (spng_set_png_buffer(ctx, bytes.data(), bytes.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0)
        out = ImageSize{static_cast<int>(ihdr.width), static_cast<int>(ihdr.height)};
    spng_ctx_free(ctx);
    return out;
}

std::optional<DecodedImage> DecodePng(std::span<const std::uint8_t> bytes, int maxSide) {
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx)
        return std::nullopt;
    std::optional<DecodedImage> out;
    // Set before the header is read, so a picture with a longer side fails there, before its pixel
    // buffer is allocated.
    spng_set_image_limits(ctx, static_cast<std::uint32_t>(maxSide), static_cast<std::uint32_t>(maxSide));
    // Ancillary chunks (text, profiles) are never needed here; cap them.
    spng_set_chunk_limits(ctx, 16u << 20, 64u << 20);
    spng_ihdr ihdr{};
    std::size_t size = 0;
    // The order matters: the header comes from the buffer, and the decoded size is worked out from
    // the header.
    if (spng_set_png_buffer(ctx, bytes.data(), bytes.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
        DecodedImage img;
        img.width = static_cast<int>(ihdr.width);
        img.height = static_cast<int>(ihdr.height);
        img.rgba.resize(size);
        // SPNG_DECODE_TRNS turns a transparency chunk into alpha values. The size check holds the
        // buffer to four bytes per pixel without row padding: 100 by 50 must give 20000.
        if (spng_decode_image(ctx, img.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0 &&
            size == static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 4)
            out = std::move(img);
    }
    spng_ctx_free(ctx);
    return out;
}

// The smallest of TurboJPEG's reduced decode sizes that still covers
// `target` on both sides; the full size when none does.
ImageSize JpegDecodeSize(ImageSize full, ImageSize target) {
    // Starting from the full size gives the fallback when no factor fits or the library returns no
    // list. For 4000 by 3000 and a target of 1000 by 750, a half gives 2000 by 1500, a quarter
    // exactly 1000 by 750, and an eighth is too small, so the quarter wins.
    ImageSize best = full;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor f = factors[i];
        // TurboJPEG also offers enlarging factors such as 2/1; these are passed over.
        if (f.num > f.denom)
            continue;
        const ImageSize s{TJSCALED(full.width, f), TJSCALED(full.height, f)};
        // Both sides must cover the target, so that the later scaling only shrinks. The areas are
        // compared as long long because 65000 by 65000 already exceeds a 32-bit int.
        if (s.width >= target.width && s.height >= target.height &&
            static_cast<long long>(s.width) * s.height < static_cast<long long>(best.width) * best.height)
            best = s;
    }
    return best;
}

std::optional<DecodedImage> DecodeJpeg(std::span<const std::uint8_t> bytes,
                                       const ImageDecodeOptions& options) {
    tjhandle tj = tjInitDecompress();
    if (!tj)
        return std::nullopt;
    std::optional<DecodedImage> out;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    auto* data = const_cast<unsigned char*>(bytes.data()); // TurboJPEG 2 takes non-const buffers
    const auto size = static_cast<unsigned long>(bytes.size());
    // The declared size is checked against the limit before any pixel memory is allocated.
    if (tjDecompressHeader3(tj, data, size, &width, &height, &subsampling, &colorspace) == 0 && width > 0 &&
        height > 0 && width <= options.maxSide && height <= options.maxSide) {
        const ImageSize full{width, height};
        // Decoding straight to a smaller size saves time and memory; the result may still be
        // larger than the fitted size, which FitDecoded settles.
        const ImageSize decoded = JpegDecodeSize(full, ImageScaler::FitWithin(full, options.fitWithin));
        DecodedImage img;
        img.width = decoded.width;
        img.height = decoded.height;
        // Four bytes per pixel with no padding, matching the pitch of 0 passed below, which means
        // tightly packed rows.
        img.rgba.resize(static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height) *
                        4);
        // A corrupt tail gives a warning and a usable picture; only hard errors fail.
        const int rc =
            tjDecompress2(tj, data, size, img.rgba.data(), decoded.width, 0, decoded.height, TJPF_RGBA, 0);
        // TurboJPEG returns non-zero for warnings as well as errors, so the error code has to tell
        // them apart.
        if (rc == 0 || tjGetErrorCode(tj) == TJERR_WARNING)
            out = std::move(img);
    }
    tjDestroy(tj);
    return out;
}

// Like PngSize, applies no side limit of its own; it only requires both sides to be positive.
std::optional<ImageSize> JpegSize(std::span<const std::uint8_t> bytes) {
    tjhandle tj = tjInitDecompress();
    if (!tj)
        return std::nullopt;
    std::optional<ImageSize> out;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    auto* data = const_cast<unsigned char*>(bytes.data());
    if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                            &colorspace) == 0 &&
        width > 0 && height > 0)
        out = ImageSize{width, height};
    tjDestroy(tj);
    return out;
}

// Shrinks a decoded picture to fit, when it is larger.
DecodedImage FitDecoded(DecodedImage img, ImageSize bounds) {
    const ImageSize from{img.width, img.height};
    const ImageSize to = ImageScaler::FitWithin(from, bounds);
    // A picture that already fits is handed back without resampling, so its pixels stay exactly as
    // decoded.
    if (to == from)
        return img;
    auto scaled = ImageScaler::Scale(from, img.rgba, to);
    // When scaling yields nothing the unscaled picture is returned, so a caller can still receive
    // one larger than the bounds.
    if (scaled.empty())
        return img;
    return DecodedImage{to.width, to.height, std::move(scaled)};
}

// Guards both encoders, which read width * height * 4 bytes through a raw pointer. A longer buffer
// passes and its extra bytes are ignored; the sizes are widened before multiplying to avoid int
// overflow.
bool HasPixels(int width, int height, std::span<const std::uint8_t> rgba) {
    return width > 0 && height > 0 &&
           rgba.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

} // namespace

eImageFormat ImageCodec::DetectFormat(std::span<const std::uint8_t> bytes) {
    // The length is tested first, so short or empty input is never read past its end and ends up
    // as Unknown.
    if (bytes.size() >= sizeof kPngSignature &&
        std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0)
        return eImageFormat::Png;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return eImageFormat::Jpeg;
    return eImageFormat::Unknown;
}

std::optional<ImageSize> ImageCodec::ReadSize(std::span<const std::uint8_t> bytes) {
    switch (DetectFormat(bytes)) {
    case eImageFormat::Png:
        return PngSize(bytes);
    case eImageFormat::Jpeg:
        return JpegSize(bytes);
    case eImageFormat::Unknown:
        break;
    }
    return std::nullopt;
}

std::optional<DecodedImage> ImageCodec::DecodeImage(std::span<const std::uint8_t> bytes,
                                                    const ImageDecodeOptions& options) {
    // A caller can lower the side limit but not raise it above kMaxImageSide.
    const int maxSide = std::min(options.maxSide, kMaxImageSide);
    std::optional<DecodedImage> img;
    switch (DetectFormat(bytes)) {
    case eImageFormat::Png:
        img = DecodePng(bytes, maxSide);
        break;
    case eImageFormat::Jpeg:
        img = DecodeJpeg(bytes, {maxSide, options.fitWithin});
        break;
    case eImageFormat::Unknown:
        break;
    }
    if (!img)
        return std::nullopt;
    return FitDecoded(std::move(*img), options.fitWithin);
}

bool ImageCodec::LoadImageIntoTexture(Texture& texture, std::span<const std::uint8_t> bytes,
                                      const ImageDecodeOptions& options) {
    auto img = DecodeImage(bytes, options);
    // Returning before SetPixels leaves the texture with its former content when decoding fails.
    if (!img)
        return false;
    texture.SetPixels(img->width, img->height, std::move(img->rgba));
    return true;
}

std::vector<std::uint8_t> ImageCodec::EncodeJpeg(const Texture& texture, int quality) {
    return EncodeJpeg(texture.Width(), texture.Height(), texture.Pixels(), quality);
}

std::vector<std::uint8_t> ImageCodec::EncodeJpeg(int width, int height, std::span<const std::uint8_t> rgba,
                                                 int quality) {
    if (!HasPixels(width, height, rgba))
        return {};
    tjhandle tj = tjInitCompress();
    if (!tj)
        return {};
    // A null pointer makes TurboJPEG allocate the output itself, which is why it must be released
    // with tjFree, after the bytes are copied out.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> out;
    // Clamped to the library's range: 0 becomes 1 and 150 becomes 100.
    const int q = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
    // JPEG has no alpha channel, so the fourth byte of each pixel is dropped. TJSAMP_420 stores
    // colour at half resolution in both directions, for smaller files.
    if (tjCompress2(tj, rgba.data(), width, 0, height, TJPF_RGBA, &jpeg, &size, TJSAMP_420, q, 0) == 0)
        out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}

std::vector<std::uint8_t> ImageCodec::EncodePng(const Texture& texture) {
    return EncodePng(texture.Width(), texture.Height(), texture.Pixels());
}

std::vector<std::uint8_t> ImageCodec::EncodePng(int width, int height, std::span<const std::uint8_t> rgba) {
    if (!HasPixels(width, height, rgba))
        return {};
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!ctx)
        return {};
    std::vector<std::uint8_t> out;
    // Must be set before encoding starts, since there is no stream or file for the encoder to
    // write to.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    // Eight bits and four channels describe the buffer as it stands. SPNG_FMT_PNG below means the
    // input already has the header's format, so the two must agree.
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    // The exact picture size, not rgba.size(), because the encoder expects a length that matches
    // the header and the buffer may be longer.
    const std::size_t len = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (spng_set_ihdr(ctx, &ihdr) == 0 &&
        spng_encode_image(ctx, rgba.data(), len, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        std::size_t size = 0;
        int err = 0;
        void* png = spng_get_png_buffer(ctx, &size, &err); // ours to free (default allocator)
        if (png && err == 0) {
            const auto* p = static_cast<const std::uint8_t*>(png);
            out.assign(p, p + size);
        }
        // Runs on the error path too; freeing a null pointer does nothing.
        std::free(png);
    }
    spng_ctx_free(ctx);
    return out;
}

} // namespace engine
