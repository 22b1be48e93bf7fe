#include "engine/ui/Text.h"

#include "engine/core/Backend.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/UiSystem.h"

namespace engine {

void Text::Draw(DrawContext& ctx) {
    if (text.empty())
        return;
    ctx.DrawText(GetNode().layoutRect, text, style);
}

std::optional<float> Text::WholeHeight(float width) const {
    Runtime& rt = Runtime::Get();
    const float scale = rt.Ui().CanvasScale();
    if (scale <= 0.0f)
        return std::nullopt;
    TextStyle px = style;
    px.size *= scale;
    // The box is sized in whole pixels, as the renderer takes it.
    const auto height = rt.Backend().TextHeight(text, px, width * scale);
    if (!height)
        return std::nullopt;
    return (*height + 1.0f) / scale;
}

} // namespace engine
