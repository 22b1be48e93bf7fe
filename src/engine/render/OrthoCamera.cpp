/*
 * Keeps a list that each camera joins when constructed and leaves when destroyed, so the first
 * active entry is the oldest, and turns world units into pixels from the view height and the
 * camera node's position.
 */
#include "engine/render/OrthoCamera.h"

#include "engine/core/Node.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {
// Every live camera, in creation order. Main thread only, as are components.
std::vector<OrthoCamera*>& Cameras() {
    static std::vector<OrthoCamera*> cameras;
    return cameras;
}
} // namespace

OrthoCamera::OrthoCamera() {
    Cameras().push_back(this);
}

OrthoCamera::~OrthoCamera() {
    std::erase(Cameras(), this);
}

OrthoCamera* OrthoCamera::Main() {
    for (OrthoCamera* c : Cameras())
        if (c->IsActiveAndEnabled())
            return c;
    return nullptr;
}

float OrthoCamera::PixelsPerUnit(int screenHeight) const {
    // A scale of zero gives quads no size, so they are skipped instead of dividing by zero here.
    if (orthographicSize <= 0.0f)
        return 0.0f;
    return static_cast<float>(screenHeight) / (2.0f * orthographicSize);
}

Vec2 OrthoCamera::WorldToScreen(Vec3 world, int screenWidth, int screenHeight) const {
    const float ppu = PixelsPerUnit(screenHeight);
    const Vec3 eye = GetNode().transform.position;
    // On a 1000 by 2000 screen with size 5 and the eye at the origin, world (1, 1) lands at (700,
    // 800).
    return {static_cast<float>(screenWidth) * 0.5f + (world.x - eye.x) * ppu,
            static_cast<float>(screenHeight) * 0.5f - (world.y - eye.y) * ppu};
}

} // namespace engine
