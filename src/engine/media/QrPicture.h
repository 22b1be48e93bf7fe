#pragma once
// The checks every platform's QrDecoder makes of a picture before it is
// decoded (QrPicture.cpp, shared with the vector overload of Decode).

#include <cstdint>
#include <string>
#include <vector>

namespace engine::qr_picture {

// Whether `rgba` can hold a width x height picture at all (pixels given, a
// size above zero whose bytes fit an int); if not, says why in `error`.
bool Usable(const std::uint8_t* rgba, int width, int height, std::string* error);
// Whether `rgba` holds exactly width x height RGBA pixels (DecodeAll's
// check); if not, says so in `error`.
bool HoldsPicture(const std::vector<std::uint8_t>& rgba, int width, int height, std::string* error);
// Sets `*error` when it is given.
void SetError(std::string* error, std::string text);

} // namespace engine::qr_picture
