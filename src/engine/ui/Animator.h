#pragma once
// Animator: boolean parameters and triggers, and the states the screen setup
// gives it (AnimatorState). It is stepped in the animation phase of every
// frame, before layout, also while its own node is hidden (a state may be
// the one that shows it again).
//
// Each step makes at most one transition, to the first state (in the order
// they were added) whose condition fired; a step without one moves the
// running state's tweens on. Conditions:
//   - Bool(p, v): the parameter p changed to v since the animator last
//     looked (setting it to the value it already has does nothing);
//   - Trigger(t): t is set; entering uses it up. Triggering the current
//     state enters it again (a Pulse plays again).
// Entering a state applies its Enter visibility changes and starts its
// tweens from where the nodes are; when they reach their end, its Finish
// visibility changes apply. A new state interrupts the running one.
//
// The default state is applied at once, at its end values, when the
// animator is created: it is the pose the screen starts in.
//
// While a state's tweens run, or a parameter waits to be looked at, the
// animator asks the runtime for the next frame (an idle loop sleeps).

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/AnimatorState.h"
#include "engine/ui/UiSystem.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

class Animator : public Component, public IAnimated {
  public:
    // Runs with the state's name each time a state is entered.
    Event<std::string> onStateEntered;
    // Name of the state the animator starts in (empty: none).
    std::string defaultState;

    void AddState(AnimatorState state);
    bool HasState(const std::string& name) const;

    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool IsTriggerSet(const std::string& name) const;

    // Enters the state now, whatever the parameters say.
    void Play(const std::string& stateName);

    // Name of the current state, or "" before any.
    const std::string& CurrentState() const;
    // A state's tweens are running.
    bool IsInTransition() const;

    void Animate(float deltaTime) override;

  private:
    struct Running {
        TweenTrack track;
        float from = 0.0f;
    };

    void OnCreate() override;
    void OnDestroy() override;
    int FindState(const std::string& name) const;
    // Index of the state whose condition fired this step, or -1.
    int PendingTransition() const;
    void Enter(int index, bool snapToEnd);
    void ApplyAt(float t);
    void Finish();
    void ApplyActives(eStatePhase phase);

    std::vector<AnimatorState> m_states;
    std::map<std::string, bool> m_bools;
    std::map<std::string, bool> m_seenBools; // as last looked at by the transitions
    std::set<std::string> m_triggers;

    int m_current = -1;
    std::vector<Running> m_running;
    float m_elapsed = 0.0f;
    bool m_inTransition = false;
    bool m_registered = false;
};

} // namespace engine
