#pragma once
// Button: calls its press listeners when a press is released over it. While
// held it darkens the Image on its node. Listeners are added and removed by
// code (AddListener returns the id RemoveListener takes).

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Image;

class Button : public Component, public IPointerHandler {
  public:
    Event<> onClick;
    bool interactable = true;

    // Presses the button from code: the listeners run at once.
    void Click();
    bool IsHeld() const { return m_held; }

    void OnPointerDown(const PointerEvent&) override;
    void OnPointerUp(const PointerEvent&) override;
    void OnPointerCancel() override;
    void OnClick(const PointerEvent&) override;

  private:
    void OnCreate() override;
    void SetHeld(bool held);
    bool m_held = false;
    Color m_normal;
    Image* m_image = nullptr; // on the same node, which owns both
};

} // namespace engine
