#pragma once
// ButtonHandler: on the language screen, OnLangualgeSelected sets the
// animator boolean "LangSelected", the animation that acknowledges the
// reader's choice.

#include "engine/core/Component.h"

namespace engine {
class Animator;
}

class ButtonHandler : public engine::Component {
  public:
    void OnLangualgeSelected();

  private:
    void OnCreate() override;
    engine::Ref<engine::Animator> animator;
};
