#pragma once
// DrawList: what one frame draws, in order (later commands on top), in screen
// pixels with the origin at the top left. The UI pass, the world quads and
// the GUI pass fill it; a backend renders it.

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

#include <string>
#include <vector>

namespace engine {

enum class eFont { Regular, Bold, Japanese, JapaneseBold };
inline constexpr int kFontCount = 4;

enum class eTextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

struct TextStyle {
    eFont font = eFont::Regular;
    float size = 40.0f; // pixels at the scale of the command
    Color color{0.1f, 0.1f, 0.1f, 1.0f};
    eTextAlign align = eTextAlign::MiddleCenter;
    bool wrap = true;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Quad: the texture drawn in `rect`, mirrored inside it by flipX / flipY,
// then turned by rotationDegrees counterclockwise (as seen on screen) about
// the rect's centre.
struct DrawCommand {
    enum class eKind { FillRect, RoundRect, Texture, Text, Quad };
    eKind kind = eKind::FillRect;
    Rect rect;                 // pixels; for Quad: the quad's box before rotation
    Color color;               // fill, tint or text colour (alpha includes fades)
    float radius = 0;          // RoundRect corner radius in pixels
    TexturePtr texture;        // Texture and Quad
    float rotationDegrees = 0; // Quad
    bool flipX = false;        // Quad
    bool flipY = false;        // Quad
    std::string text;          // Text
    TextStyle style;           // Text
    bool clipped = false;      // drawn only inside `clip`
    Rect clip;

    // Every field; a texture by identity (its content version is the
    // business of whoever kept the version it had, see FrameDiff.h).
    friend bool operator==(const DrawCommand&, const DrawCommand&) = default;
};

struct DrawList {
    int width = 0;
    int height = 0;
    std::vector<DrawCommand> commands;

    void Clear(int w, int h) {
        width = w;
        height = h;
        commands.clear();
    }
    // Texts drawn this frame, in order (for tests).
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (auto& c : commands)
            if (c.kind == DrawCommand::eKind::Text)
                out.push_back(c.text);
        return out;
    }
};

} // namespace engine
