#include "engine/ui/Text.h"

#include "engine/core/Node.h"

namespace engine {

void Text::Draw(DrawContext& ctx) {
    if (text.empty())
        return;
    ctx.DrawText(GetNode().layoutRect, text, style);
}

} // namespace engine
