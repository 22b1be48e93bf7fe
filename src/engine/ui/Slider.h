#pragma once
// Slider: a horizontal value from 0 to 1, drawn as a track, a fill up to the
// value and (optionally) a round handle. Pressing it sets the value from the
// pointer's x and dragging follows the pointer; onPointerDown runs before
// that first change and onPointerUp after the last one, so a seek bar can
// tell the reader's changes from its own updates. A slider that is not
// interactable (a progress bar) ignores the pointer, and lets a drag over it
// go to a scroll list around it.

#include "engine/core/Event.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Slider : public Graphic, public IPointerHandler {
  public:
    Event<float> onValueChanged;
    Event<> onPointerDown;
    Event<> onPointerUp;
    bool interactable = true;

    // Look, in reference pixels.
    Color trackColor{0.82f, 0.82f, 0.82f, 1.0f};
    Color fillColor{0.2f, 0.45f, 0.9f, 1.0f};
    Color handleColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color handleBorderColor{0.2f, 0.45f, 0.9f, 1.0f};
    float trackHeight = 12.0f;
    bool showHandle = true;
    float handleRadius = 28.0f;

    float Value() const { return m_value; }
    // Clamped to 0..1; notifies on a change.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    // A press of the reader is on.
    bool IsPressed() const { return m_pressed; }

    // Value that the canvas x coordinate stands for.
    float ValueAt(float canvasX) const;

    void Draw(DrawContext& ctx) override;

    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void OnPointerCancel() override;
    bool HandlesDrag() const override { return interactable; }
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;

  private:
    // The range the handle's centre travels, in canvas x.
    void TrackSpan(float& left, float& width) const;
    void EndPress();

    float m_value = 0.0f;
    bool m_pressed = false;
};

} // namespace engine
