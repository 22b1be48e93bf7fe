#pragma once
// Material: what a world quad is drawn with: its main texture and a tint.
// The texture's own filterMode says how it is sampled.

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

struct Material {
    TexturePtr mainTexture;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
};

} // namespace engine
