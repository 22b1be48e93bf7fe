/*
 * Turns pointer events into a held look and a click: down and up or cancel go through SetHeld,
 * while OnClick and Click share one check of interactable.
 */
#include "engine/ui/Button.h"

#include "engine/core/Node.h"
#include "engine/ui/Image.h"

namespace engine {

void Button::OnCreate() {
    m_image = GetNode().GetComponent<Image>();
    if (m_image)
        m_normal = m_image->color;
}

void Button::SetHeld(bool held) {
    if (m_held == held)
        return;
    m_held = held;
    if (!m_image)
        return;
    // Saved at each press, so a colour set between presses survives; one set while held is
    // overwritten on release.
    if (held) {
        m_normal = m_image->color;
        m_image->color = {m_normal.r * 0.8f, m_normal.g * 0.8f, m_normal.b * 0.8f, m_normal.a};
    } else {
        m_image->color = m_normal;
    }
}

void Button::Click() {
    if (interactable)
        onClick.Invoke();
}

void Button::OnPointerDown(const PointerEvent&) {
    if (interactable)
        SetHeld(true);
}

void Button::OnPointerUp(const PointerEvent&) {
    SetHeld(false);
}

void Button::OnPointerCancel() {
    SetHeld(false);
}

void Button::OnClick(const PointerEvent&) {
    Click();
}

} // namespace engine
