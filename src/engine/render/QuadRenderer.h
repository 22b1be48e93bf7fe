#pragma once
// QuadRenderer: draws its material's main texture on a quad in the world,
// beneath the canvas. The quad is the node's transform:
//   position         the quad's centre, world units (origin at the view
//                    centre when the camera sits at the origin, y up)
//   scale.x, .y      its width and height in world units; a negative value
//                    mirrors the picture on that axis (flipX / flipY)
//   rotationDegrees  counterclockwise, about the centre, after the mirroring
// World units become screen pixels through OrthoCamera::Main(): pixels per
// unit = screen height / (2 * orthographicSize). Nothing is drawn without a
// main camera, without a texture, or while the component is inactive.

#include "engine/core/Component.h"
#include "engine/render/DrawList.h"
#include "engine/render/Material.h"
#include "engine/ui/UiSystem.h"

#include <optional>

namespace engine {

class OrthoCamera;

class QuadRenderer : public Component, public IWorldDrawable {
  public:
    QuadRenderer() = default;
    ~QuadRenderer() override;

    // The command this quad would draw this frame, or nothing (see above).
    std::optional<DrawCommand> MakeCommand(const OrthoCamera& camera, int screenWidth,
                                           int screenHeight) const;

    void DrawWorld(DrawList& out) override;

    Material material;

  private:
    void OnCreate() override;
    void OnDestroy() override;
    void Unregister();

    bool m_registered = false;
};

} // namespace engine
