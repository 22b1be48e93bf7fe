/*
 * Both pointers translate the engine's input state into the same four reads, so a caller need not
 * know which one it holds.
 */
#include "app/IInput.h"

#include "engine/core/Input.h"

using engine::Input;

bool CMouse::Start() const {
    return Input::GetMouseButtonDown(0);
}
bool CMouse::Moving() const {
    return Input::GetMouseButton(0);
}
std::int32_t CMouse::PositionX() const {
    return static_cast<std::int32_t>(Input::MousePosition().x);
}
std::int32_t CMouse::PositionY() const {
    return static_cast<std::int32_t>(Input::MousePosition().y);
}

bool CTouch::Start() const {
    // Exactly one finger: a press that begins while another finger is down does not count.
    return Input::TouchCount() == 1 && Input::GetTouch(0).phase == engine::eTouchPhase::Began;
}
bool CTouch::Moving() const {
    // A finger resting still gives false, unlike a held mouse button.
    return Input::TouchCount() > 0 && Input::GetTouch(0).phase == engine::eTouchPhase::Moved;
}
std::int32_t CTouch::PositionX() const {
    // Without a touch there is no index 0 to read, so the position is 0.
    return Input::TouchCount() > 0 ? static_cast<std::int32_t>(Input::GetTouch(0).position.x) : 0;
}
std::int32_t CTouch::PositionY() const {
    return Input::TouchCount() > 0 ? static_cast<std::int32_t>(Input::GetTouch(0).position.y) : 0;
}
