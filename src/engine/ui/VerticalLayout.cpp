#include "engine/ui/VerticalLayout.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"

namespace engine {

void VerticalLayout::OnCreate() {
    Runtime::Get().Ui().AddAnimated(this);
    m_registered = true;
    Arrange();
}

void VerticalLayout::OnDestroy() {
    if (m_registered)
        Runtime::Get().Ui().RemoveAnimated(this);
    m_registered = false;
}

void VerticalLayout::Animate(float) {
    if (IsActiveAndEnabled())
        Arrange();
}

void VerticalLayout::Arrange() {
    float y = paddingTop;
    bool any = false;
    for (auto& child : GetNode().Children()) {
        if (!child->ActiveSelf())
            continue;
        RectTransform& r = child->rect;
        const float h = r.offsetMax.y - r.offsetMin.y;
        r.anchorMin.y = 0.0f;
        r.anchorMax.y = 0.0f;
        r.offsetMin.y = y;
        r.offsetMax.y = y + h;
        y += h + spacing;
        any = true;
    }
    if (any)
        y -= spacing;
    m_height = y + paddingBottom;
}

} // namespace engine
