/*
 * Registers the component with the UI system as a world drawable and appends at most one command
 * per DrawWorld call to the list passed in. The UI system is given a bare pointer, so it has to be
 * withdrawn before the object goes; OnDestroy and the destructor both do that, and m_registered
 * turns the second attempt into nothing.
 */
#include "engine/render/QuadRenderer.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/render/OrthoCamera.h"

#include <cmath>

namespace engine {

QuadRenderer::~QuadRenderer() {
    Unregister();
}

void QuadRenderer::OnCreate() {
    if (!m_registered && Runtime::Exists()) {
        Runtime::Get().Ui().AddWorldDrawable(this);
        m_registered = true;
    }
}

void QuadRenderer::OnDestroy() {
    Unregister();
}

void QuadRenderer::Unregister() {
    // At shutdown the runtime may be gone first, and then there is no UI system to ask.
    if (m_registered && Runtime::Exists())
        Runtime::Get().Ui().RemoveWorldDrawable(this);
    m_registered = false;
}

std::optional<DrawCommand> QuadRenderer::MakeCommand(const OrthoCamera& camera, int screenWidth,
                                                     int screenHeight) const {
    if (!material.mainTexture || material.mainTexture->IsEmpty())
        return std::nullopt;
    const Transform& t = GetNode().transform;
    const float ppu = camera.PixelsPerUnit(screenHeight);
    // At 192 pixels per unit, scale.x = -2 gives a width of 384 and sets flipX; a zero scale on
    // either axis gives no command.
    const float w = std::fabs(t.scale.x) * ppu;
    const float h = std::fabs(t.scale.y) * ppu;
    if (w <= 0.0f || h <= 0.0f)
        return std::nullopt;
    const Vec2 centre = camera.WorldToScreen(t.position, screenWidth, screenHeight);

    DrawCommand cmd;
    cmd.kind = DrawCommand::eKind::Quad;
    cmd.rect = {centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
    cmd.color = material.color;
    cmd.texture = material.mainTexture;
    cmd.rotationDegrees = t.rotationDegrees;
    cmd.flipX = t.scale.x < 0.0f;
    cmd.flipY = t.scale.y < 0.0f;
    return cmd;
}

void QuadRenderer::DrawWorld(DrawList& out) {
    if (!IsActiveAndEnabled())
        return;
    const OrthoCamera* camera = OrthoCamera::Main();
    if (!camera)
        return;
    if (auto cmd = MakeCommand(*camera, out.width, out.height))
        out.commands.push_back(std::move(*cmd));
}

} // namespace engine
