/*
 * Checks that a toggle's state, its change events and its looks stay in step, whether the state is
 * set from code or by a tap. The fixture builds a custom styled toggle with one child node for
 * each state and records the reported changes in order. A separate test looks at the drawn frame
 * instead, counting draw commands by colour for the two styles that draw themselves.
 */
#include "UiTestSupport.h"

#include "engine/ui/Toggle.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;
using uitest::eVia;
using uitest::Pointer;

namespace {

// A play/pause toggle whose two icons are child nodes.
class ToggleTest : public ::testing::TestWithParam<eVia> {
  protected:
    void SetUp() override {
        h.AddScreen("S", [this] {
            Node& canvas = h.Rt().CreateRoot("Canvas");
            Node& tn = canvas.AddChild("PlayPause");
            tn.rect = RectTransform::Box({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {160, 160});
            toggle = &tn.AddComponent<Toggle>();
            toggle->style = eToggleStyle::Custom;
            toggle->graphicOn = &tn.AddChild("PauseIcon");
            toggle->graphicOff = &tn.AddChild("PlayIcon");
            toggle->onValueChanged.AddListener([this](bool v) { changes.push_back(v); });
        });
        h.Load("S");
        h.Step();
    }

    // Checks both nodes, so showing both icons or neither fails as well. ActiveSelf asks each icon
    // for its own flag.
    bool IconsShow(bool on) const {
        return toggle->graphicOn->ActiveSelf() == on && toggle->graphicOff->ActiveSelf() == !on;
    }

    Harness h;
    Ref<Toggle> toggle;
    std::vector<bool> changes;
};

} // namespace

TEST_F(ToggleTest, SetFromCodeNotifiesOnChangeOnlyAndTheIconsFollow) {
    EXPECT_TRUE(IconsShow(false)) << "set up for the starting state";
    struct Case {
        bool set;
        bool quiet;
        std::vector<bool> changes;
    };
    // Each row starts from the state the previous one left, beginning with off. The third row
    // turns the toggle off quietly, so the fourth finds no change to report, and the fifth is a
    // change again and does report.
    const Case cases[] = {
        {true, false, {true}}, {true, false, {}},     {false, true, {}},
        {false, false, {}},    {true, false, {true}},
    };
    for (const Case& c : cases) {
        changes.clear();
        if (c.quiet)
            toggle->SetIsOnWithoutNotify(c.set);
        else
            toggle->SetIsOn(c.set);
        EXPECT_EQ(toggle->IsOn(), c.set);
        EXPECT_EQ(changes, c.changes) << "set " << c.set << (c.quiet ? " quietly" : "");
        // Checked after quiet changes too: leaving out the notification must not leave the icons
        // behind.
        EXPECT_TRUE(IconsShow(c.set));
    }
}

TEST_P(ToggleTest, ClickFlipsItUnlessNotInteractable) {
    Pointer p(h, GetParam());
    const Vec2 c = uitest::CanvasCenter(toggle->GetNode());
    p.Tap(c);
    EXPECT_TRUE(toggle->IsOn());
    p.Tap(c);
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    toggle->interactable = false;
    p.Tap(c);
    EXPECT_FALSE(toggle->IsOn());
    // Still the two entries from the taps above, so a tap on a disabled toggle neither flips it
    // nor reports anything.
    EXPECT_EQ(changes.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(MouseAndTouch, ToggleTest, ::testing::Values(eVia::Mouse, eVia::Touch),
                         ::testing::PrintToStringParamName());

TEST(ToggleLookTest, CheckboxAndSwitchDrawInTheirStateColours) {
    Harness h;
    Ref<Toggle> box, sw;
    h.AddScreen("S", [&] {
        Node& canvas = h.Rt().CreateRoot("Canvas");
        Node& a = canvas.AddChild("Box");
        a.rect = RectTransform::Box({0, 0}, {0, 0}, {100, 100}, {80, 80});
        box = &a.AddComponent<Toggle>();
        Node& b = canvas.AddChild("Switch");
        b.rect = RectTransform::Box({0, 0}, {0, 0}, {100, 300}, {160, 80});
        sw = &b.AddComponent<Toggle>();
        sw->style = eToggleStyle::Switch;
    });
    h.Load("S");
    // Counts the commands of the last drawn frame whose colour equals c exactly. A state change
    // shows up here after another Step().
    auto count = [&](Color c) {
        int n = 0;
        for (auto& cmd : h.Rt().LastFrame().commands)
            n += cmd.color == c;
        return n;
    };
    h.Step();
    EXPECT_EQ(count(box->onColor), 0);
    // The box's colours are used to count for both widgets, which relies on the switch having the
    // same default colours. While both are off, two commands carry the off colour; once both are
    // on, two carry the on colour.
    EXPECT_EQ(count(box->offColor), 2);
    box->SetIsOn(true);
    sw->SetIsOn(true);
    h.Step();
    EXPECT_EQ(count(box->onColor), 2);
    EXPECT_EQ(count(box->offColor), 0);
}
