#pragma once
// ImageScaler: makes RGBA8 pictures smaller, on pixman (the pixel library
// under Cairo) with its separable-convolution filter, so that a shrunk
// picture is an average of the pixels it covers, not a sample of a few.
// Colours with alpha are premultiplied for the filter and unpremultiplied
// afterwards, so transparent pixels do not darken their neighbours.
// Safe to call from any thread.

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

struct ImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

class ImageScaler {
  public:
    // The largest size with the picture's aspect ratio that fits within
    // `bounds`, never larger than `size` itself (pictures are only ever made
    // smaller) and at least 1 x 1. A bound of 0 leaves that side free.
    static ImageSize FitWithin(ImageSize size, ImageSize bounds);

    // `rgba` (size.width * size.height * 4 bytes, rows top to bottom) scaled
    // to `to`. Empty when either size is empty or the pixels are too few.
    static std::vector<std::uint8_t> Scale(ImageSize size, std::span<const std::uint8_t> rgba, ImageSize to);
};

} // namespace engine
