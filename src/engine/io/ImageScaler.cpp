#include "engine/io/ImageScaler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <pixman.h>

namespace engine {

namespace {

bool IsOpaque(std::span<const std::uint8_t> rgba) {
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255)
            return false;
    return true;
}

void Premultiply(std::vector<std::uint8_t>& rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127) / 255);
    }
}

void Unpremultiply(std::vector<std::uint8_t>& rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        if (a == 0 || a == 255)
            continue;
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<std::uint8_t>(std::min(255u, (rgba[i + c] * 255u + a / 2) / a));
    }
}

} // namespace

ImageSize ImageScaler::FitWithin(ImageSize size, ImageSize bounds) {
    if (size.width <= 0 || size.height <= 0)
        return {};
    double factor = 1.0;
    if (bounds.width > 0)
        factor = std::min(factor, static_cast<double>(bounds.width) / size.width);
    if (bounds.height > 0)
        factor = std::min(factor, static_cast<double>(bounds.height) / size.height);
    if (factor >= 1.0)
        return size;
    // Rounded, but never past a bound: a side that hits its bound keeps it.
    auto side = [factor](int length, int bound) {
        int s = static_cast<int>(std::lround(length * factor));
        if (bound > 0)
            s = std::min(s, bound);
        return std::max(1, s);
    };
    return {side(size.width, bounds.width), side(size.height, bounds.height)};
}

std::vector<std::uint8_t> ImageScaler::Scale(ImageSize size, std::span<const std::uint8_t> rgba,
                                             ImageSize to) {
    if (size.width <= 0 || size.height <= 0 || to.width <= 0 || to.height <= 0)
        return {};
    const std::size_t srcBytes =
        static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4;
    if (rgba.size() < srcBytes)
        return {};
    if (size == to)
        return {rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(srcBytes)};

    // pixman's a8b8g8r8 is R, G, B, A in memory on a little-endian machine
    // and x8b8g8r8 the same without alpha; both count as premultiplied.
    const bool opaque = IsOpaque(rgba.first(srcBytes));
    const pixman_format_code_t format = opaque ? PIXMAN_x8b8g8r8 : PIXMAN_a8b8g8r8;
    std::vector<std::uint8_t> source(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(srcBytes));
    if (!opaque)
        Premultiply(source);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(to.width) * static_cast<std::size_t>(to.height) *
                                  4);

    pixman_image_t* src = pixman_image_create_bits(
        format, size.width, size.height, reinterpret_cast<std::uint32_t*>(source.data()), size.width * 4);
    pixman_image_t* dst = pixman_image_create_bits(
        format, to.width, to.height, reinterpret_cast<std::uint32_t*>(out.data()), to.width * 4);
    if (!src || !dst) {
        if (src)
            pixman_image_unref(src);
        if (dst)
            pixman_image_unref(dst);
        return {};
    }
    const double sx = static_cast<double>(size.width) / to.width;
    const double sy = static_cast<double>(size.height) / to.height;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(sx), pixman_double_to_fixed(sy));
    pixman_image_set_transform(src, &transform);
    // Area averaging: a box the size of one output pixel over pixels
    // reconstructed as boxes. Edges repeat, so the border keeps its colour.
    int count = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &count, pixman_double_to_fixed(std::max(sx, 1.0)), pixman_double_to_fixed(std::max(sy, 1.0)),
        PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
    if (params) {
        pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
        std::free(params);
    } else {
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, to.width, to.height);
    pixman_image_unref(src);
    pixman_image_unref(dst);

    if (opaque) {
        for (std::size_t i = 3; i < out.size(); i += 4)
            out[i] = 255; // x8b8g8r8 leaves the fourth byte undefined
    } else {
        Unpremultiply(out);
    }
    return out;
}

} // namespace engine
