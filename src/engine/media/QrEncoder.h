#pragma once
// QrEncoder: makes QR code pictures (for tests and for printable sample
// pages) and composes camera-like frames that carry them.
//
// Pictures are engine Textures: RGBA8, rows top to bottom. Codes are black
// modules on white with a quiet zone, the text stored as UTF-8.

#include "engine/render/Texture.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Clockwise quarter turns.
enum class eQuarterTurn { None, Cw90, Cw180, Cw270 };
// Mirroring applied after the turn: Horizontal swaps left and right,
// Vertical swaps top and bottom.
enum class eMirror { None, Horizontal, Vertical };

class QrEncoder {
  public:
    // A square code `size` pixels wide (wider when the text needs more modules
    // than fit, one pixel a module at least), each module a whole number of
    // pixels, centred in a quiet zone of at least four modules. Empty texture
    // when the text cannot be encoded (too long); `error` then says why.
    static Texture EncodeRgba(std::string_view text, int size, std::string* error = nullptr);
    static TexturePtr EncodeTexture(std::string_view text, int size, std::string* error = nullptr);

    // A frame that looks roughly like a camera picture of a page: a soft grey
    // gradient with a little fixed noise (the same for the same arguments).
    static Texture CameraLikeFrame(int width, int height);

    // Pastes `image`, turned and then mirrored, into `frame` with its top
    // left corner at (x, y); parts outside the frame are cut off.
    static void ComposeRgba(Texture& frame, const Texture& image, int x, int y,
                            eQuarterTurn turn = eQuarterTurn::None, eMirror mirror = eMirror::None);

    // The whole frame turned and mirrored (as a camera mounted sideways, or a
    // front camera, would deliver it).
    static Texture Transformed(const Texture& frame, eQuarterTurn turn, eMirror mirror);
};

} // namespace engine
