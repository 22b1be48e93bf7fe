#pragma once
// AnimatorState: one state of an Animator, as the screen setup describes it:
// a name, the condition that enters it, and what it shows: short tweens of
// target nodes' UiTween (shift, scale, alpha) over `duration` with one
// easing, and nodes shown or hidden when the state is entered or when its
// tweens finish.
//
// A tween without a start value starts from the node's value at the moment
// the state is entered, so a state that interrupts another continues
// smoothly from wherever that one had got to.
//
// The ready-made states pair up: SlideIn/SlideOut, Open/Close; Pulse and Pop
// acknowledge something (a choice, a press).

#include "engine/core/Math.h"
#include "engine/core/Ref.h"

#include <optional>
#include <string>
#include <vector>

namespace engine {

class Node;

enum class eEase { Linear, InQuad, OutQuad, InOutQuad, OutCubic, InOutCubic, OutBack };

// Eased progress for t in 0..1 (OutBack overshoots a little before 1).
float Ease(eEase ease, float t);

enum class eTweenProperty { ShiftX, ShiftY, Scale, Alpha };

enum class eTweenShape {
    To,       // from the start value to `to`
    ToAndBack // to `to` at half time and back to the start value (a pulse)
};

struct TweenTrack {
    Ref<Node> target;
    eTweenProperty property = eTweenProperty::Alpha;
    float to = 1.0f;
    std::optional<float> from; // the node's value on entry when empty
    eTweenShape shape = eTweenShape::To;
};

enum class eStatePhase {
    Enter, // when the state is entered
    Finish // when its tweens reach their end
};

struct ActiveChange {
    Ref<Node> target;
    bool active = true;
    eStatePhase when = eStatePhase::Enter;
};

// What enters a state.
struct AnimatorCondition {
    enum class eKind {
        None,   // only as the default state or through Animator::Play
        Bool,   // the boolean parameter changes to `value`
        Trigger // the trigger is set (and is used up by entering)
    };
    eKind kind = eKind::None;
    std::string parameter;
    bool value = true;

    static AnimatorCondition None() { return {}; }
    static AnimatorCondition Bool(std::string name, bool v = true) {
        return {eKind::Bool, std::move(name), v};
    }
    static AnimatorCondition Trigger(std::string name) { return {eKind::Trigger, std::move(name), true}; }
};

struct AnimatorState {
    std::string name;
    AnimatorCondition condition;
    float duration = 0.25f; // seconds; 0 applies the end values at once
    eEase easing = eEase::OutCubic;
    std::vector<TweenTrack> tracks;
    std::vector<ActiveChange> activeChanges;

    AnimatorState() = default;
    AnimatorState(std::string stateName, AnimatorCondition cond, float seconds = 0.25f,
                  eEase ease = eEase::OutCubic)
        : name(std::move(stateName)), condition(std::move(cond)), duration(seconds), easing(ease) {}

    // Builders; each returns the state so calls chain.
    AnimatorState& Tween(Ref<Node> target, eTweenProperty property, float to,
                         std::optional<float> from = std::nullopt, eTweenShape shape = eTweenShape::To);
    AnimatorState& Shift(Ref<Node> target, Vec2 to, std::optional<Vec2> from = std::nullopt);
    AnimatorState& SetActive(Ref<Node> target, bool active, eStatePhase when);

    // Shown at once, then slides from `offset` (reference pixels, e.g.
    // {0, 600} from below) to its place.
    static AnimatorState SlideIn(std::string name, AnimatorCondition cond, Ref<Node> target, Vec2 offset,
                                 float seconds = 0.3f);
    // Slides from where it is to `offset`, then is hidden.
    static AnimatorState SlideOut(std::string name, AnimatorCondition cond, Ref<Node> target, Vec2 offset,
                                  float seconds = 0.25f);
    // Shown at once, then grows from its current scale and opacity to full
    // (from kClosedScale and transparent after a Close).
    static AnimatorState Open(std::string name, AnimatorCondition cond, Ref<Node> target,
                              float seconds = 0.25f);
    // Shrinks to kClosedScale while fading out, then is hidden.
    static AnimatorState Close(std::string name, AnimatorCondition cond, Ref<Node> target,
                               float seconds = 0.2f);
    // Grows to `amount` times its size and back to its normal size.
    static AnimatorState Pulse(std::string name, AnimatorCondition cond, Ref<Node> target,
                               float amount = 1.12f, float seconds = 0.3f);
    // Shown at once, springing from small and transparent to full size.
    static AnimatorState Pop(std::string name, AnimatorCondition cond, Ref<Node> target,
                             float seconds = 0.35f);

    static constexpr float kClosedScale = 0.9f;
};

} // namespace engine
