/*
 * Encodes the whole image in memory with libspng, then writes the bytes to a .part file and
 * renames it. The final path is touched only after encoding, writing and closing have succeeded,
 * and a failure after the file was opened removes the partial one.
 */
#include "engine/render/sdl/PngFile.h"

#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace engine {

bool WritePngFile(const std::string& path, int width, int height, const std::uint8_t* rgba,
                  std::string& error) {
    if (width <= 0 || height <= 0 || !rgba) {
        error = "empty image";
        return false;
    }
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
    if (!ctx) {
        error = "out of memory";
        return false;
    }
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    int rc = spng_set_ihdr(ctx.get(), &ihdr);
    // Widened before multiplying, as the product can exceed an int; a 2 by 3 image needs 24 bytes.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (rc == 0)
        rc = spng_encode_image(ctx.get(), rgba, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (rc != 0) {
        error = std::string("PNG encoding failed: ") + spng_strerror(rc);
        return false;
    }
    std::size_t length = 0;
    // libspng hands the buffer over to the caller, who has to release it with free.
    std::unique_ptr<void, decltype(&std::free)> png(spng_get_png_buffer(ctx.get(), &length, &rc), &std::free);
    if (!png || rc != 0) {
        error = std::string("PNG encoding failed: ") + spng_strerror(rc);
        return false;
    }

    const std::string temporary = path + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        error = "cannot write " + temporary;
        return false;
    }
    const bool written = std::fwrite(png.get(), 1, length, f) == length;
    // Closing flushes buffered bytes, so it can fail where fwrite did not, on a full disk for
    // example.
    const bool closed = std::fclose(f) == 0;
    std::error_code ec;
    if (!written || !closed) {
        std::filesystem::remove(temporary, ec);
        error = "cannot write " + temporary;
        return false;
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        // The message is built first because remove overwrites ec.
        error = "cannot rename " + temporary + " to " + path + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace engine
