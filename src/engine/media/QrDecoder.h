#pragma once
// QrDecoder: finds a QR code in an RGBA pixel buffer (rows top to bottom,
// four bytes a pixel, no padding) and returns its text as UTF-8.
//
// Only QR codes are looked for, in two passes: a quick one that reads most
// codes in a fraction of the time, then, when it finds nothing, a harder
// search (a binarizer that follows the local light, more scan lines, a second
// binarization for blur and noise). Both cope with codes that are turned by
// any angle or seen in a mirror, as a front camera delivers them.
//
// Decode() keeps no state between calls and changes nothing in the decoder,
// so one decoder may be used from any thread; a caller that shares one
// between threads still orders its own use of the buffers it passes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// A code found in a picture: its text and the smallest upright box (pixels)
// around its four corners.
struct QrCodeFound {
    std::string text;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class QrDecoder {
  public:
    QrDecoder() = default;

    // The text of the first QR code found, or nothing when the picture holds
    // no readable code. When the input cannot be decoded at all (no pixels,
    // a size that does not match the buffer, a failure inside the decoder)
    // it also returns nothing and, if `error` is given, says why there;
    // `error` is left empty otherwise.
    std::optional<std::string> Decode(const std::uint8_t* rgba, int width, int height,
                                      std::string* error = nullptr) const;
    // Checks that the buffer holds width * height pixels.
    std::optional<std::string> Decode(const std::vector<std::uint8_t>& rgba, int width, int height,
                                      std::string* error = nullptr) const;
    // Every readable code of the picture (a printed page holds several), in
    // the decoder's order; empty on the failures Decode reports.
    std::vector<QrCodeFound> DecodeAll(const std::vector<std::uint8_t>& rgba, int width, int height,
                                       std::string* error = nullptr) const;
};

} // namespace engine
