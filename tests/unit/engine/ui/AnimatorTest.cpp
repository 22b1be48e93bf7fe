/*
 * Steps an Animator by hand and checks the pose it leaves in a panel's tween fields. Build makes a
 * screen with one panel and lets each test add its own states before the screen is loaded. The
 * tests then set bools or triggers, which the animator looks at in its next step, and turn
 * durations into step counts with Frames. A listener records each state entered, so that order and
 * repeats can be compared. The easing curves are tested on their own, without a screen.
 */
#include "UiTestSupport.h"

#include "engine/ui/Animator.h"
#include "engine/ui/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr int kFramesPerSecond = 60; // the harness's fixed step

// Rounds to the nearest frame, because a product just under a whole number would lose a frame in
// the cast. 0.3 s gives 18 + 0.5, cut to 18.
int Frames(float seconds) {
    return static_cast<int>(seconds * kFramesPerSecond + 0.5f);
}

// A panel and its animator, on a node of its own or on the panel itself.
class AnimatorTest : public ::testing::Test {
  protected:
    void Build(const std::function<void(Animator&, Node& panel)>& configure, bool onPanel = false) {
        h.AddScreen("S", [this, configure, onPanel] {
            Node& canvas = h.Rt().CreateRoot("Canvas");
            Node& p = canvas.AddChild("Panel");
            p.rect = RectTransform::Box({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 400});
            p.AddComponent<Image>(Color{1, 1, 1, 1});
            // On a separate node the animator is unaffected when a state hides the panel; onPanel
            // sets up the case where it hides its own node.
            Node& owner = onPanel ? p : canvas.AddChild("Controller");
            anim = &owner.AddComponent<Animator>();
            // Added before the screen is up, so the entry into the default state is recorded too:
            // "Hidden" and "Closed" come first in the lists compared below.
            anim->onStateEntered.AddListener([this](std::string s) { entered.push_back(std::move(s)); });
            panel = &p;
            configure(*anim, p);
        });
        h.Load("S");
    }

    Harness h;
    Ref<Animator> anim;
    Ref<Node> panel;
    std::vector<std::string> entered;
};

} // namespace

TEST_F(AnimatorTest, BoolEntersItsStateAndTheTweenEndsAfterItsDuration) {
    constexpr float kDuration = 0.3f;
    const Vec2 below{0, 600};
    Build([&](Animator& a, Node& p) {
        a.AddState(
            AnimatorState::SlideIn("Shown", AnimatorCondition::Bool("SlideIn", true), &p, below, kDuration));
        a.AddState(
            AnimatorState::SlideOut("Hidden", AnimatorCondition::Bool("SlideIn", false), &p, below, 0.2f));
        a.defaultState = "Hidden";
    });
    // The default state is the starting pose, at once.
    EXPECT_EQ(anim->CurrentState(), "Hidden");
    // Hidden has a 0.2 s slide, but as the default state it is applied in full without playing it.
    EXPECT_FALSE(anim->IsInTransition());
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(panel->tween.shift, below);
    h.Step();

    anim->SetBool("SlideIn", true);
    EXPECT_TRUE(anim->GetBool("SlideIn"));
    // This step sees the bool and enters the state; the slide itself advances in the steps after
    // it.
    h.Step();
    EXPECT_EQ(anim->CurrentState(), "Shown");
    EXPECT_TRUE(anim->IsInTransition());
    EXPECT_TRUE(panel->ActiveSelf()) << "shown as the state is entered";
    // Half of 0.3 s is 9 frames. The shift is checked only as lying between 600 and 0, since its
    // exact value depends on the easing curve.
    h.Step(Frames(kDuration / 2));
    EXPECT_GT(panel->tween.shift.y, 0.0f);
    EXPECT_LT(panel->tween.shift.y, below.y);
    EXPECT_TRUE(anim->IsInTransition());
    h.Step(Frames(kDuration / 2));
    EXPECT_FALSE(anim->IsInTransition());
    // An exact comparison works because a finished tween rests on its target.
    EXPECT_EQ(panel->tween.shift, (Vec2{0, 0}));

    // Setting the value it already has changes nothing.
    anim->SetBool("SlideIn", true);
    // Shown's condition is still true in these steps, but a bool does not enter the current state
    // again; entered would have grown.
    h.Step(3);
    EXPECT_EQ(entered, (std::vector<std::string>{"Hidden", "Shown"}));

    anim->SetBool("SlideIn", false);
    // One step to enter Hidden, then 12 frames for its 0.2 s slide.
    h.Step(1 + Frames(0.2f));
    EXPECT_EQ(anim->CurrentState(), "Hidden");
    EXPECT_FALSE(anim->IsInTransition());
    EXPECT_EQ(panel->tween.shift, below);
    EXPECT_FALSE(panel->ActiveSelf()) << "hidden when the slide is over";
}

TEST_F(AnimatorTest, TriggerIsUsedUpByOneEntryAndCanBeReset) {
    constexpr float kDuration = 0.3f;
    Build([&](Animator& a, Node& p) {
        // No default state is set here, so nothing is entered until the trigger fires.
        a.AddState(AnimatorState::Pulse("Ack", AnimatorCondition::Trigger("Pop"), &p, 1.2f, kDuration));
    });
    h.Step();
    EXPECT_EQ(anim->CurrentState(), "");

    anim->SetTrigger("Pop");
    EXPECT_TRUE(anim->IsTriggerSet("Pop"));
    h.Step();
    EXPECT_FALSE(anim->IsTriggerSet("Pop"));
    // The step above entered the state, and eight more end one frame before the middle at frame 9.
    // The tolerance of 0.01 allows for not being quite at the peak.
    h.Step(Frames(kDuration / 2) - 1);
    EXPECT_NEAR(panel->tween.scale, 1.2f, 0.01f) << "at its peak half way";
    // 18 more steps make 26 after entry, well past the pulse's 18.
    h.Step(Frames(kDuration));
    EXPECT_EQ(panel->tween.scale, 1.0f) << "and back";
    EXPECT_EQ(entered, (std::vector<std::string>{"Ack"}));

    // Triggering the current state plays it again.
    anim->SetTrigger("Pop");
    // Three steps but one new entry: the first uses the trigger up. A bool, by contrast, does not
    // replay its current state.
    h.Step(3);
    EXPECT_EQ(entered.size(), 2u);

    // Reset before the animator looked: nothing.
    anim->SetTrigger("Pop");
    anim->ResetTrigger("Pop");
    h.Step(3);
    EXPECT_EQ(entered.size(), 2u);
}

TEST_F(AnimatorTest, OpenAndCloseOnTheAnimatorsOwnNodeAndInterruptSmoothly) {
    Build(
        [&](Animator& a, Node& p) {
            a.AddState(AnimatorState::Open("Open", AnimatorCondition::Trigger("Open"), &p, 0.25f));
            a.AddState(AnimatorState::Close("Closed", AnimatorCondition::Trigger("Close"), &p, 0.2f));
            // Applied at load although nobody set the Close trigger: the default state does not
            // wait for its condition.
            a.defaultState = "Closed";
        },
        /*onPanel=*/true);
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_EQ(panel->tween.alpha, 0.0f);
    EXPECT_EQ(panel->tween.scale, AnimatorState::kClosedScale);
    h.Step();

    // The animator runs although its node is hidden: Open shows it again.
    anim->SetTrigger("Open");
    h.Step(1 + Frames(0.25f));
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(panel->tween.alpha, 1.0f);
    EXPECT_EQ(panel->tween.scale, 1.0f);

    // Close half way, then Open again: Open continues from where Close got.
    anim->SetTrigger("Close");
    // One step to enter Close and 6 of its 12 frames.
    h.Step(1 + Frames(0.1f));
    const float alphaThen = panel->tween.alpha;
    ASSERT_GT(alphaThen, 0.0f);
    ASSERT_LT(alphaThen, 1.0f);
    anim->SetTrigger("Open");
    // The entering step leaves the tween where it was, so the alpha must still equal the saved
    // value exactly.
    h.Step();
    EXPECT_EQ(anim->CurrentState(), "Open");
    EXPECT_EQ(panel->tween.alpha, alphaThen) << "entered without a jump";
    // Open gets its full 15 frames even though it starts part way. A Close still running would
    // have hidden the panel after 6 of them.
    h.Step(Frames(0.25f));
    EXPECT_TRUE(panel->ActiveSelf()) << "the interrupted Close never hid it";
    EXPECT_EQ(panel->tween.alpha, 1.0f);

    anim->SetTrigger("Close");
    h.Step(1 + Frames(0.2f));
    EXPECT_FALSE(panel->ActiveSelf());
    // The default state and the four triggers, each entered once.
    EXPECT_EQ(entered, (std::vector<std::string>{"Closed", "Open", "Closed", "Open", "Closed"}));
}

TEST_F(AnimatorTest, OneTransitionPerStepInStateOrderAndPlayFromCode) {
    Build([&](Animator& a, Node& p) {
        a.AddState(AnimatorState("Selected", AnimatorCondition::Bool("LangSelected"), 0.0f)
                       .Tween(&p, eTweenProperty::Alpha, 0.5f));
        a.AddState(AnimatorState::Pop("Popped", AnimatorCondition::Trigger("Pop"), &p));
        // It has no condition, so the test reaches it through Play.
        a.AddState(
            AnimatorState("Faded", AnimatorCondition::None(), 0.0f).Tween(&p, eTweenProperty::Alpha, 0.2f));
    });
    h.Step();
    anim->SetTrigger("Pop");
    // Both conditions now hold. Pop was set first, but Selected was added first, and the order of
    // the states decides.
    anim->SetBool("LangSelected", true);
    h.Step();
    EXPECT_EQ(anim->CurrentState(), "Selected");
    EXPECT_EQ(panel->tween.alpha, 0.5f) << "a zero duration applies at once";
    // Selected's bool is still true, but it is the current state and is not entered again, so the
    // unused trigger gets its turn.
    h.Step();
    EXPECT_EQ(anim->CurrentState(), "Popped") << "the trigger waited for the next step";

    // Play acts within the call: state and alpha are checked without a step.
    anim->Play("Faded");
    EXPECT_EQ(anim->CurrentState(), "Faded");
    EXPECT_EQ(panel->tween.alpha, 0.2f);
    LogCapture log;
    // An unknown name logs a warning and leaves the current state as it is.
    anim->Play("Missing");
    EXPECT_EQ(anim->CurrentState(), "Faded");
    EXPECT_TRUE(log.HasContaining(eLogLevel::Warning, "no state named 'Missing'"));
}

TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
    // The curves are listed by hand, so a new one is covered only once it is added here.
    for (eEase e : {eEase::Linear, eEase::InQuad, eEase::OutQuad, eEase::InOutQuad, eEase::OutCubic,
                    eEase::InOutCubic, eEase::OutBack}) {
        EXPECT_NEAR(Ease(e, 0.0f), 0.0f, 1e-6f) << static_cast<int>(e);
        EXPECT_NEAR(Ease(e, 1.0f), 1.0f, 1e-6f) << static_cast<int>(e);
        EXPECT_NEAR(Ease(e, -2.0f), 0.0f, 1e-6f) << "clamped below";
        EXPECT_NEAR(Ease(e, 3.0f), 1.0f, 1e-6f) << "clamped above";
    }
    // The clamp is on the input, not the result: Ease(3) gives 1, yet OutBack goes above 1 on its
    // way, so a tween using it passes its target before settling.
    EXPECT_GT(Ease(eEase::OutBack, 0.8f), 1.0f) << "overshoots";
    EXPECT_LT(Ease(eEase::InQuad, 0.5f), 0.5f);
    EXPECT_GT(Ease(eEase::OutQuad, 0.5f), 0.5f);
}
