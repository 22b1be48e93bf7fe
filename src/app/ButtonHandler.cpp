/*
 * The animator is looked up once, at creation; on a node without one the call does nothing.
 */
#include "app/ButtonHandler.h"

#include "engine/core/Node.h"
#include "engine/ui/Animator.h"

void ButtonHandler::OnCreate() {
    animator = GetNode().GetComponent<engine::Animator>();
}

void ButtonHandler::OnLangualgeSelected() {
    if (animator)
        animator->SetBool("LangSelected", true);
}
