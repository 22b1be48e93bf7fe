#pragma once
// VerticalLayout: stacks the active children of its node from the top, in
// child order, each keeping its own height (offsetMax.y - offsetMin.y) and
// its horizontal placement; hidden children take no room. It arranges them
// in the animation phase, before layout, so rows added during the frame are
// in place when it is drawn. PreferredHeight() is the stack's height with
// the paddings (what a ScrollList takes as its content's height).

#include "engine/core/Component.h"
#include "engine/ui/UiSystem.h"

namespace engine {

class VerticalLayout : public Component, public IAnimated {
  public:
    float spacing = 0.0f;
    float paddingTop = 0.0f;
    float paddingBottom = 0.0f;

    // Places the children now.
    void Arrange();
    float PreferredHeight() const { return m_height; }

    void Animate(float deltaTime) override;

  private:
    void OnCreate() override;
    void OnDestroy() override;

    float m_height = 0.0f;
    bool m_registered = false;
};

} // namespace engine
