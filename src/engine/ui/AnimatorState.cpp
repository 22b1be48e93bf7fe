/*
 * Holds the easing curves and the builders that fill an AnimatorState. Nothing moves here: Tween
 * and SetActive append to tracks and activeChanges, Shift adds two tracks through Tween, and the
 * ready-made states combine these with a curve. The Animator reads the lists later, so what
 * matters is whether a track has a start value and in which phase a node is shown or hidden.
 */
#include "engine/ui/AnimatorState.h"

#include "engine/core/Node.h"

namespace engine {

float Ease(eEase ease, float t) {
    t = Clamp01(t);
    switch (ease) {
    case eEase::Linear:
        return t;
    case eEase::InQuad:
        return t * t;
    case eEase::OutQuad:
        return 1.0f - (1.0f - t) * (1.0f - t);
    case eEase::InOutQuad:
        // Both halves give 0.5 at t 0.5, so the curve has no jump where they meet.
        return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case eEase::OutCubic: {
        const float u = 1.0f - t;
        return 1.0f - u * u * u;
    }
    case eEase::InOutCubic: {
        if (t < 0.5f)
            return 4.0f * t * t * t;
        // u runs from 1 at half time to 0 at the end; t 0.75 gives u 0.5 and a result of 0.9375.
        const float u = 2.0f - 2.0f * t;
        return 1.0f - u * u * u * 0.5f;
    }
    case eEase::OutBack: {
        constexpr float c1 = 1.70158f;
        constexpr float c3 = c1 + 1.0f;
        const float u = t - 1.0f;
        // Peaks at about 1.1 near t 0.58, then settles back to 1.
        return 1.0f + c3 * u * u * u + c1 * u * u;
    }
    }
    return t;
}

AnimatorState& AnimatorState::Tween(Ref<Node> target, eTweenProperty property, float to,
                                    std::optional<float> from, eTweenShape shape) {
    tracks.push_back({std::move(target), property, to, from, shape});
    return *this;
}

AnimatorState& AnimatorState::Shift(Ref<Node> target, Vec2 to, std::optional<Vec2> from) {
    Tween(target, eTweenProperty::ShiftX, to.x, from ? std::optional<float>(from->x) : std::nullopt);
    Tween(target, eTweenProperty::ShiftY, to.y, from ? std::optional<float>(from->y) : std::nullopt);
    return *this;
}

AnimatorState& AnimatorState::SetActive(Ref<Node> target, bool active, eStatePhase when) {
    activeChanges.push_back({std::move(target), active, when});
    return *this;
}

AnimatorState AnimatorState::SlideIn(std::string name, AnimatorCondition cond, Ref<Node> target, Vec2 offset,
                                     float seconds) {
    AnimatorState s(std::move(name), std::move(cond), seconds, eEase::OutCubic);
    s.SetActive(target, true, eStatePhase::Enter);
    // The start is fixed, so the node begins at the offset even when a SlideOut was interrupted
    // part way.
    s.Shift(target, {0, 0}, offset);
    return s;
}

AnimatorState AnimatorState::SlideOut(std::string name, AnimatorCondition cond, Ref<Node> target, Vec2 offset,
                                      float seconds) {
    AnimatorState s(std::move(name), std::move(cond), seconds, eEase::InOutQuad);
    s.Shift(target, offset);
    // Hidden only at Finish, so the node is seen for the whole slide and stays active if another
    // state interrupts it.
    s.SetActive(target, false, eStatePhase::Finish);
    return s;
}

AnimatorState AnimatorState::Open(std::string name, AnimatorCondition cond, Ref<Node> target, float seconds) {
    AnimatorState s(std::move(name), std::move(cond), seconds, eEase::OutCubic);
    s.SetActive(target, true, eStatePhase::Enter);
    // With no start values, a node already at full scale and opacity shows no movement; after a
    // Close it grows from kClosedScale.
    s.Tween(target, eTweenProperty::Scale, 1.0f);
    s.Tween(target, eTweenProperty::Alpha, 1.0f);
    return s;
}

AnimatorState AnimatorState::Close(std::string name, AnimatorCondition cond, Ref<Node> target,
                                   float seconds) {
    AnimatorState s(std::move(name), std::move(cond), seconds, eEase::OutQuad);
    s.Tween(target, eTweenProperty::Scale, kClosedScale);
    s.Tween(target, eTweenProperty::Alpha, 0.0f);
    s.SetActive(target, false, eStatePhase::Finish);
    return s;
}

AnimatorState AnimatorState::Pulse(std::string name, AnimatorCondition cond, Ref<Node> target, float amount,
                                   float seconds) {
    AnimatorState s(std::move(name), std::move(cond), seconds, eEase::InOutQuad);
    // From the rest scale, so pulses that interrupt each other never drift.
    s.Tween(target, eTweenProperty::Scale, amount, 1.0f, eTweenShape::ToAndBack);
    return s;
}

AnimatorState AnimatorState::Pop(std::string name, AnimatorCondition cond, Ref<Node> target, float seconds) {
    AnimatorState s(std::move(name), std::move(cond), seconds, eEase::OutBack);
    s.SetActive(target, true, eStatePhase::Enter);
    // The overshoot takes scale to about 0.6 + 0.4 * 1.1 = 1.04 before it settles at 1; the same
    // overshoot in alpha is cut off at 1 when written.
    s.Tween(target, eTweenProperty::Scale, 1.0f, 0.6f);
    s.Tween(target, eTweenProperty::Alpha, 1.0f, 0.0f);
    return s;
}

} // namespace engine
