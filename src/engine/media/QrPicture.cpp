#include "engine/media/QrPicture.h"

#include "engine/media/QrDecoder.h"

#include <limits>

namespace engine {

namespace qr_picture {

namespace {

std::size_t BytesOf(int width, int height) {
    return static_cast<std::size_t>(width > 0 ? width : 0) *
           static_cast<std::size_t>(height > 0 ? height : 0) * 4;
}

} // namespace

void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

bool Usable(const std::uint8_t* rgba, int width, int height, std::string* error) {
    if (!rgba || width <= 0 || height <= 0) {
        SetError(error,
                 "QR decode: empty picture (" + std::to_string(width) + "x" + std::to_string(height) + ")");
        return false;
    }
    if (width > std::numeric_limits<int>::max() / 4 / height) {
        SetError(error, "QR decode: picture too large");
        return false;
    }
    return true;
}

bool HoldsPicture(const std::vector<std::uint8_t>& rgba, int width, int height, std::string* error) {
    if (width <= 0 || height <= 0 || rgba.size() != BytesOf(width, height)) {
        SetError(error, "QR decode: the buffer does not hold a " + std::to_string(width) + "x" +
                            std::to_string(height) + " RGBA picture");
        return false;
    }
    return true;
}

} // namespace qr_picture

std::optional<std::string> QrDecoder::Decode(const std::vector<std::uint8_t>& rgba, int width, int height,
                                             std::string* error) const {
    const std::size_t expected = qr_picture::BytesOf(width, height);
    if (width > 0 && height > 0 && rgba.size() != expected) {
        qr_picture::SetError(error, "QR decode: the buffer holds " + std::to_string(rgba.size()) +
                                        " bytes, " + std::to_string(width) + "x" + std::to_string(height) +
                                        " RGBA needs " + std::to_string(expected));
        return std::nullopt;
    }
    return Decode(rgba.empty() ? nullptr : rgba.data(), width, height, error);
}

} // namespace engine
