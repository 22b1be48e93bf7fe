#pragma once
// Image: a texture, or a plain colour when it has none, filling its node's
// rectangle (optionally with rounded corners, or fitted inside keeping the
// texture's aspect).

#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Image : public Graphic {
  public:
    Image() = default;
    explicit Image(Color c, float cornerRadius = 0.0f) : radius(cornerRadius) { color = c; }

    void Draw(DrawContext& ctx) override;

    TexturePtr texture;
    float radius = 0.0f; // reference pixels; colour fills only
    bool preserveAspect = false;
};

} // namespace engine
