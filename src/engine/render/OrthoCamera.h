#pragma once
// OrthoCamera: the screen's main camera for world drawing (camera and video
// quads). It looks down on the world plane: world units, y up, the view
// centred on the camera node's transform.position. `orthographicSize` is half
// the view height in world units, so the whole view is 2 * orthographicSize
// units high and the screen's aspect wide.
//
// One per screen. Main() is the earliest created camera that is active and
// enabled, or null when the screen has none (world quads are then not drawn).

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class OrthoCamera : public Component {
  public:
    OrthoCamera();
    ~OrthoCamera() override;

    static OrthoCamera* Main();

    // Screen pixels per world unit for a screen of this height.
    float PixelsPerUnit(int screenHeight) const;
    // A world point (units, y up) to screen pixels (origin top left, y down).
    Vec2 WorldToScreen(Vec3 world, int screenWidth, int screenHeight) const;

    float orthographicSize = 5.0f;
};

} // namespace engine
