#include "engine/ui/Image.h"

#include "engine/core/Node.h"

namespace engine {

void Image::Draw(DrawContext& ctx) {
    Rect r = GetNode().layoutRect;
    if (texture && !texture->IsEmpty()) {
        if (preserveAspect) {
            const float ta = static_cast<float>(texture->Width()) / static_cast<float>(texture->Height());
            const float ra = r.h > 0 ? r.w / r.h : ta;
            if (ta > ra) {
                const float h = r.w / ta;
                r = {r.x, r.y + (r.h - h) * 0.5f, r.w, h};
            } else {
                const float w = r.h * ta;
                r = {r.x + (r.w - w) * 0.5f, r.y, w, r.h};
            }
        }
        ctx.DrawTexture(r, texture, color);
        return;
    }
    if (color.a > 0)
        ctx.FillRect(r, color, radius);
}

} // namespace engine
