/*
 * Runs a small state machine that writes shift, scale and alpha into nodes' tween values. SetBool
 * and SetTrigger only record the parameter and ask for a frame; Animate later compares m_bools
 * with m_seenBools, picks a state through PendingTransition and hands it to Enter, which fills
 * m_running with a start value for each track. Animate then adds up m_elapsed and ApplyAt turns it
 * into node values until Finish. Play and the default state go to Enter directly, past the
 * conditions. The default state has to be added before OnCreate runs, or it is not found.
 */
#include "engine/ui/Animator.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"

#include <algorithm>

namespace engine {

namespace {

float Get(const Node& n, eTweenProperty p) {
    switch (p) {
    case eTweenProperty::ShiftX:
        return n.tween.shift.x;
    case eTweenProperty::ShiftY:
        return n.tween.shift.y;
    case eTweenProperty::Scale:
        return n.tween.scale;
    case eTweenProperty::Alpha:
        return n.tween.alpha;
    }
    return 0.0f;
}

// Limits what a curve may write: an overshooting ease can carry scale past its target, but scale
// never drops below 0 and alpha stays within 0..1.
void Set(Node& n, eTweenProperty p, float v) {
    switch (p) {
    case eTweenProperty::ShiftX:
        n.tween.shift.x = v;
        break;
    case eTweenProperty::ShiftY:
        n.tween.shift.y = v;
        break;
    case eTweenProperty::Scale:
        n.tween.scale = std::max(0.0f, v);
        break;
    case eTweenProperty::Alpha:
        n.tween.alpha = Clamp01(v);
        break;
    }
}

// Float steps of the frame clock add up to a hair under the duration.
constexpr float kTimeEpsilon = 1e-5f;

} // namespace

void Animator::OnCreate() {
    Runtime::Get().Ui().AddAnimated(this);
    m_registered = true;
    if (defaultState.empty())
        return;
    const int index = FindState(defaultState);
    if (index < 0) {
        Log::Warning("Animator on '" + GetNode().Name() + "' has no state named '" + defaultState +
                     "' for its default state");
        return;
    }
    Enter(index, true);
}

void Animator::OnDestroy() {
    if (m_registered)
        Runtime::Get().Ui().RemoveAnimated(this);
    m_registered = false;
}

void Animator::AddState(AnimatorState state) {
    m_states.push_back(std::move(state));
}

int Animator::FindState(const std::string& name) const {
    for (std::size_t i = 0; i < m_states.size(); ++i)
        if (m_states[i].name == name)
            return static_cast<int>(i);
    return -1;
}

bool Animator::HasState(const std::string& name) const {
    return FindState(name) >= 0;
}

void Animator::SetBool(const std::string& name, bool value) {
    m_bools[name] = value;
    Runtime::Get().RequestFrame(); // the transition it may fire is taken in a frame's animation step
}

bool Animator::GetBool(const std::string& name) const {
    auto it = m_bools.find(name);
    return it != m_bools.end() && it->second;
}

void Animator::SetTrigger(const std::string& name) {
    // A set holds one entry per name, so triggering twice before a step fires once. An entry no
    // state waits for stays until ResetTrigger.
    m_triggers.insert(name);
    Runtime::Get().RequestFrame();
}

void Animator::ResetTrigger(const std::string& name) {
    m_triggers.erase(name);
}

bool Animator::IsTriggerSet(const std::string& name) const {
    return m_triggers.count(name) > 0;
}

void Animator::Play(const std::string& stateName) {
    const int index = FindState(stateName);
    if (index < 0) {
        Log::Warning("Animator on '" + GetNode().Name() + "' has no state named '" + stateName + "'");
        return;
    }
    // Parameters are left as they are, so a condition already waiting can still replace this state
    // at the next step.
    Enter(index, false);
}

const std::string& Animator::CurrentState() const {
    static const std::string kNone;
    // The reference points into m_states and holds only until a state is added; kNone is static so
    // the empty case has something to refer to.
    return m_current >= 0 ? m_states[static_cast<std::size_t>(m_current)].name : kNone;
}

bool Animator::IsInTransition() const {
    return m_inTransition;
}

int Animator::PendingTransition() const {
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        const AnimatorCondition& c = m_states[i].condition;
        switch (c.kind) {
        case AnimatorCondition::eKind::None:
            break;
        case AnimatorCondition::eKind::Bool: {
            // Looks for a change, not a level: with before false and now true, a state waiting for
            // true fires. A parameter never seen counts as false, and one set to true and back
            // between two steps fires nothing.
            auto seen = m_seenBools.find(c.parameter);
            const bool before = seen != m_seenBools.end() && seen->second;
            const bool now = GetBool(c.parameter);
            if (now != before && now == c.value)
                return static_cast<int>(i);
            break;
        }
        case AnimatorCondition::eKind::Trigger:
            if (IsTriggerSet(c.parameter))
                return static_cast<int>(i);
            break;
        }
    }
    return -1;
}

void Animator::Animate(float dt) {
    if (!Enabled())
        return;
    // A transition first: the state it interrupts does not move on again.
    const int next = PendingTransition();
    if (next >= 0) {
        const AnimatorCondition c = m_states[static_cast<std::size_t>(next)].condition;
        // The condition is used up before entering, or the same state would be entered again at
        // every step.
        if (c.kind == AnimatorCondition::eKind::Trigger)
            m_triggers.erase(c.parameter);
        else
            m_seenBools[c.parameter] = GetBool(c.parameter);
        Enter(next, false);
    } else if (m_inTransition && m_current >= 0) {
        m_elapsed += dt;
        const float duration = m_states[static_cast<std::size_t>(m_current)].duration;
        // With a duration of 0.25, an elapsed time of 0.249995 already counts as done.
        if (m_elapsed + kTimeEpsilon >= duration) {
            ApplyAt(1.0f);
            Finish();
        } else {
            ApplyAt(m_elapsed / duration);
        }
    }
    // A change no state waits for is simply noted, so it cannot fire later.
    for (auto& [name, value] : m_bools) {
        if (m_seenBools[name] == value)
            continue;
        bool wanted = false;
        for (auto& s : m_states)
            wanted |= s.condition.kind == AnimatorCondition::eKind::Bool && s.condition.parameter == name &&
                      s.condition.value == value;
        // A change some state waits for stays unseen: when two parameters change in one frame, the
        // first matching state is entered now and the other at the next step.
        if (!wanted)
            m_seenBools[name] = value;
    }
    if (m_inTransition || PendingTransition() >= 0)
        Runtime::Get().RequestFrame(); // the tweens move on in the next frame
}

void Animator::Enter(int index, bool snapToEnd) {
    m_current = index;
    m_elapsed = 0.0f;
    // An interrupted state is dropped without Finish, so its Finish visibility changes do not
    // apply.
    m_inTransition = false;
    const AnimatorState& s = m_states[static_cast<std::size_t>(index)];
    ApplyActives(eStatePhase::Enter);
    m_running.clear();
    // Start values are read once, before any track writes, and tracks whose node is gone are left
    // out.
    for (auto& track : s.tracks)
        if (Node* n = track.target.Get())
            m_running.push_back({track, track.from.value_or(Get(*n, track.property))});
    if (snapToEnd || s.duration <= 0.0f) {
        ApplyAt(1.0f);
        Finish();
    } else {
        ApplyAt(0.0f);
        m_inTransition = true;
        Runtime::Get().RequestFrame();
    }
    const std::string name = s.name; // listeners may add states
    onStateEntered.Invoke(name);
}

void Animator::ApplyAt(float t) {
    if (m_current < 0)
        return;
    const eEase ease = m_states[static_cast<std::size_t>(m_current)].easing;
    for (auto& r : m_running) {
        Node* n = r.track.target.Get();
        if (!n)
            continue;
        // For ToAndBack, t 0.75 gives progress 0.5 on the way back, so a pulse from 1 to 1.12 with
        // InOutQuad stands at 1.06; at t 1 progress is 0 again, the start value.
        float progress = t;
        if (r.track.shape == eTweenShape::ToAndBack)
            progress = t < 0.5f ? t * 2.0f : (1.0f - t) * 2.0f;
        // A one-way tween ends at exactly 1, whatever rounding the curve would leave.
        const float e = t >= 1.0f && r.track.shape == eTweenShape::To ? 1.0f : Ease(ease, progress);
        Set(*n, r.track.property, r.from + (r.track.to - r.from) * e);
    }
}

void Animator::Finish() {
    m_inTransition = false;
    ApplyActives(eStatePhase::Finish);
}

void Animator::ApplyActives(eStatePhase phase) {
    if (m_current < 0)
        return;
    for (auto& change : m_states[static_cast<std::size_t>(m_current)].activeChanges)
        if (change.when == phase)
            if (Node* n = change.target.Get())
                n->SetActive(change.active);
}

} // namespace engine
