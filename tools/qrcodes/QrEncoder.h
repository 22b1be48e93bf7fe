#pragma once
// QrEncoder: makes QR codes: the module grid (the publishing tool prints it
// on its sheets), pictures of codes, and camera-like frames that carry them
// (tests and benchmarks show them to the reader).
//
// Pictures are engine Textures: RGBA8, rows top to bottom. Codes are black
// modules on white with a quiet zone, the text stored as UTF-8.

#include "engine/render/Texture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qrcodes {

using engine::Texture;
using engine::TexturePtr;

// How much of a code may be lost (scuffed, in glare) and still read.
enum class eErrorCorrection {
    Low,    // about 7 %
    Medium, // about 15 %
};

// A code's modules without a quiet zone: `count` x `count`, row by row.
struct QrModules {
    int count = 0; // 0: no code
    std::vector<bool> dark;

    bool Dark(int x, int y) const { return dark[static_cast<std::size_t>(y) * count + x]; }
};

// Clockwise quarter turns.
enum class eQuarterTurn { None, Cw90, Cw180, Cw270 };
// Mirroring applied after the turn: Horizontal swaps left and right,
// Vertical swaps top and bottom.
enum class eMirror { None, Horizontal, Vertical };

class QrEncoder {
  public:
    // The modules of a code of `text`. No code (count 0) when the text does
    // not fit in one; `error` then gives the encoder's reason.
    static QrModules Modules(std::string_view text, eErrorCorrection level, std::string* error = nullptr);

    // A square code `size` pixels wide (wider when the text needs more modules
    // than fit, one pixel a module at least), each module a whole number of
    // pixels, centred in a quiet zone of at least four modules; low error
    // correction. Empty texture when the text cannot be encoded (too long);
    // `error` then says why.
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

} // namespace qrcodes
