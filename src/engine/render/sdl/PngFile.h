#pragma once
// PngFile: writes an RGBA8 image (rows top to bottom) as a PNG file. The file
// is written next to its final name and renamed into place, so a reader that
// watches the folder never sees half a file.

#include <cstdint>
#include <string>

namespace engine {

// On failure returns false and says why in `error`.
bool WritePngFile(const std::string& path, int width, int height, const std::uint8_t* rgba,
                  std::string& error);

} // namespace engine
