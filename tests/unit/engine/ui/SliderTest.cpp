/*
 * Checks how a slider turns a pointer position into a value from 0 to 1 and in which order it
 * reports press, changes and release. The fixture's listeners append to one shared log, which
 * makes the order across the three events testable, and keep the reported values in a second list.
 * The fixture also holds the reverse mapping from a value to a canvas point, so tests speak in
 * values and the pointer still gets positions. A last test outside the fixture places a slider
 * that takes no input inside a scroll list and checks which of the two gets the drag.
 */
#include "UiTestSupport.h"

#include "engine/ui/ScrollList.h"
#include "engine/ui/Slider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace engine;
using uitest::eVia;
using uitest::Pointer;

namespace {

constexpr float kLeft = 140.0f;
constexpr float kWidth = 800.0f;
constexpr float kTop = 900.0f;
constexpr float kHeight = 100.0f;
constexpr float kHandle = 28.0f;

// A seek bar: press, value changes and release are logged in order.
class SliderTest : public ::testing::TestWithParam<eVia> {
  protected:
    void SetUp() override {
        h.AddScreen("S", [this] {
            Node& canvas = h.Rt().CreateRoot("Canvas");
            Node& sn = canvas.AddChild("Slider");
            sn.rect = RectTransform::Box({0, 0}, {0, 0}, {kLeft, kTop}, {kWidth, kHeight});
            slider = &sn.AddComponent<Slider>();
            slider->handleRadius = kHandle;
            slider->onPointerDown.AddListener([this] { log.push_back("down"); });
            slider->onPointerUp.AddListener([this] { log.push_back("up"); });
            // Each notification goes into both lists: log keeps its place among the presses and
            // releases, values keeps the number.
            slider->onValueChanged.AddListener([this](float v) {
                log.push_back("value");
                values.push_back(v);
            });
        });
        h.Load("S");
        h.Step();
    }

    // Canvas point over the slider where the handle's centre means `value`.
    Vec2 At(float value) const {
        // The handle's centre stays one radius away from both ends. With the handle the track
        // starts at 140 + 28 = 168 and is 800 - 56 = 744 wide, so 0.25 lies at x 354; without it
        // 0.25 lies at 140 + 200 = 340.
        const float left = slider->showHandle ? kLeft + kHandle : kLeft;
        const float width = slider->showHandle ? kWidth - 2 * kHandle : kWidth;
        return {left + width * value, kTop + kHeight * 0.5f};
    }

    Harness h;
    Ref<Slider> slider;
    std::vector<std::string> log;
    std::vector<float> values;
};

} // namespace

TEST_P(SliderTest, DragSetsTheValueFromThePointerBetweenPressAndRelease) {
    for (bool handle : {true, false}) {
        SCOPED_TRACE(handle ? "with handle" : "without handle");
        // Has to be set before At() is called, which reads it to choose the track.
        slider->showHandle = handle;
        // The second round would otherwise start from the 0.75 left by the first.
        slider->SetValueWithoutNotify(0.0f);
        log.clear();
        values.clear();
        Pointer p(h, GetParam());
        p.Down(At(0.25f));
        EXPECT_TRUE(slider->IsPressed());
        EXPECT_NEAR(slider->Value(), 0.25f, 1e-4f) << "a press jumps to the pointer";
        for (float v : {0.4f, 0.6f})
            p.Move(At(v));
        p.Move(At(0.75f));
        EXPECT_NEAR(slider->Value(), 0.75f, 1e-4f);
        // Released where the last move ended, so the release brings no further value and "up" can
        // be the last entry.
        p.Up(At(0.75f));
        EXPECT_FALSE(slider->IsPressed());
        EXPECT_NEAR(slider->Value(), 0.75f, 1e-4f);

        // One press, at least one change and one release. How many changes are reported along the
        // way is left open.
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log.front(), "down") << "before the first change";
        EXPECT_EQ(log.back(), "up") << "after the last change";
        EXPECT_EQ(std::count(log.begin(), log.end(), "down"), 1);
        EXPECT_EQ(std::count(log.begin(), log.end(), "up"), 1);
        EXPECT_NEAR(values.back(), 0.75f, 1e-4f);
    }
}

TEST_P(SliderTest, DragPastTheEndsStopsAtZeroAndOne) {
    Pointer p(h, GetParam());
    p.Down(At(0.5f));
    // The point is (1240, 1200), outside the slider on both axes. The slider keeps following
    // because the press began on it.
    p.Move({kLeft + kWidth + 300, kTop + 300}); // off the slider, still held
    EXPECT_EQ(slider->Value(), 1.0f);
    p.Move({kLeft - 300, kTop});
    EXPECT_EQ(slider->Value(), 0.0f);
    p.Up({kLeft - 300, kTop});
    EXPECT_EQ(log.back(), "up");
}

TEST_P(SliderTest, NotInteractableIgnoresThePointer) {
    slider->interactable = false;
    // Set quietly so that the log is still empty when the pointer arrives. The tap and the drag
    // below aim at other values, so an accepted event would show in the value or in the log.
    slider->SetValueWithoutNotify(0.3f);
    Pointer p(h, GetParam());
    p.Tap(At(0.9f));
    p.Drag(At(0.1f), At(0.8f), 6);
    EXPECT_EQ(slider->Value(), 0.3f);
    EXPECT_TRUE(log.empty());
}

INSTANTIATE_TEST_SUITE_P(MouseAndTouch, SliderTest, ::testing::Values(eVia::Mouse, eVia::Touch),
                         ::testing::PrintToStringParamName());

TEST_F(SliderTest, SetValueClampsAndNotifiesOnlyOnChange) {
    struct Case {
        float set;
        bool quiet;
        float value;
        int notifications;
    };
    // The rows build on each other, each starting from the value the one before left. Setting 0.3
    // twice notifies once, the quiet 0.9 changes the value without a notification, and NaN then
    // counts as 0, a change from 0.9.
    const Case cases[] = {
        {0.3f, false, 0.3f, 1}, {0.3f, false, 0.3f, 0},
        {1.7f, false, 1.0f, 1}, {-0.5f, false, 0.0f, 1},
        {0.9f, true, 0.9f, 0},  {std::numeric_limits<float>::quiet_NaN(), false, 0.0f, 1},
    };
    for (const Case& c : cases) {
        values.clear();
        if (c.quiet)
            slider->SetValueWithoutNotify(c.set);
        else
            slider->SetValue(c.set);
        EXPECT_EQ(slider->Value(), c.value) << "set " << c.set;
        EXPECT_EQ(static_cast<int>(values.size()), c.notifications) << "set " << c.set;
    }
}

TEST(ProgressBarTest, InAScrollListTheDragScrollsTheList) {
    Harness h2;
    Ref<ScrollList> list;
    Ref<Slider> bar;
    h2.AddScreen("S", [&] {
        Node& canvas = h2.Rt().CreateRoot("Canvas");
        Node& ln = canvas.AddChild("List");
        ln.rect = RectTransform::Box({0, 0}, {0, 0}, {0, 0}, {1080, 1200});
        list = &ln.AddComponent<ScrollList>();
        // The bar ends at y 600, which alone would not fill the 1200 px viewport. A content height
        // of 4000 gives the list 2800 px to scroll.
        list->contentHeight = 4000.0f;
        Node& content = ln.AddChild("Content");
        Node& bn = content.AddChild("Bar");
        bn.rect = RectTransform::Box({0, 0}, {0, 0}, {140, 500}, {800, 100});
        bar = &bn.AddComponent<Slider>();
        bar->interactable = false;
    });
    h2.Load("S");
    h2.Step();
    const Vec2 c = bar->GetNode().layoutRect.Center();
    // The drag starts on the bar's centre (540, 550) and goes up to y 250. As the bar takes no
    // input, the list underneath receives it.
    Pointer(h2, eVia::Touch).Drag(c, {c.x, c.y - 300}, 6);
    EXPECT_GT(list->ScrollOffset(), 0.0f);
    EXPECT_EQ(bar->Value(), 0.0f);
}
