#pragma once
// Toggle: on or off; a click flips it. onValueChanged runs on every change,
// whether a click or code made it (SetIsOnWithoutNotify is the quiet way).
// Drawn as a box with a check, as a switch, or not at all when the nodes
// `graphicOn` / `graphicOff` (shown for the matching state) carry its look,
// as a play/pause button's two icons do.

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Node;

enum class eToggleStyle { Checkbox, Switch, Custom };

class Toggle : public Graphic, public IPointerHandler {
  public:
    Event<bool> onValueChanged;
    bool interactable = true;

    eToggleStyle style = eToggleStyle::Checkbox;
    // Shown while on / while off; either may be empty.
    Ref<Node> graphicOn;
    Ref<Node> graphicOff;

    // Look, in reference pixels.
    Color offColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color onColor{0.2f, 0.45f, 0.9f, 1.0f};
    Color markColor{1.0f, 1.0f, 1.0f, 1.0f};
    float cornerRadius = 10.0f;

    bool IsOn() const { return m_isOn; }
    // Notifies when the state changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

    void Draw(DrawContext& ctx) override;
    void OnClick(const PointerEvent&) override;

  private:
    void OnCreate() override;
    void ShowGraphics();
    void DrawCheckbox(DrawContext& ctx, const Rect& r) const;
    void DrawSwitch(DrawContext& ctx, const Rect& r) const;

    bool m_isOn = false;
};

} // namespace engine
