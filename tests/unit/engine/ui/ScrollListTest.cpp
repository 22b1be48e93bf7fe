/*
 * Drives a scroll list with mouse or finger events and through its setters, and checks offset,
 * velocity, drag events and where the rows end up. The fixture builds one screen, loads it and
 * steps a frame, so layout rectangles exist before a test body reads them. List and button
 * listeners write into the fixture's counters, which is how the tests tell a drag from a click.
 * Pointer tests run once for each input kind and each pointer event steps a frame, while tests
 * that work from code must step by hand before they read the layout.
 */
#include "UiTestSupport.h"

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/VerticalLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace engine;
using uitest::eVia;
using uitest::Pointer;

namespace {

constexpr float kViewTop = 300.0f;
constexpr float kViewHeight = 1000.0f;
constexpr float kRowHeight = 200.0f;
constexpr int kRows = 20;
// The content is 20 * 200 = 4000 px tall, so at offset 3000 its lower edge meets the lower edge of
// the 1000 px viewport.
constexpr float kMaxOffset = kRows * kRowHeight - kViewHeight;

// A list of 20 button rows, 200 px each, in a 1000 px viewport.
class ScrollListTest : public ::testing::TestWithParam<eVia> {
  protected:
    void SetUp() override {
        h.AddScreen("S", [this] {
            Node& canvas = h.Rt().CreateRoot("Canvas");
            Node& ln = canvas.AddChild("List");
            ln.rect = RectTransform::Box({0, 0}, {0, 0}, {0, kViewTop}, {1080, kViewHeight});
            list = &ln.AddComponent<ScrollList>();
            list->onBeginDrag.AddListener([this] { ++begins; });
            list->onEndDrag.AddListener([this] { ++ends; });
            Node& content = ln.AddChild("Content");
            content.AddComponent<VerticalLayout>();
            // Sized before a click can arrive, since the listeners index into it without a bounds
            // check.
            clicks.assign(kRows, 0);
            for (int i = 0; i < kRows; ++i) {
                Node& row = content.AddChild("Row" + std::to_string(i));
                // The rows all get the same top of 0 and the vertical layout stacks them. At
                // offset 0 row i starts at 300 + 200 * i, so row 4 (1100 to 1300) is the last one
                // in view.
                row.rect = RectTransform::Row(0, kRowHeight, 20, 20);
                row.AddComponent<Image>(Color{0.9f, 0.9f, 0.9f, 1});
                row.AddComponent<Button>().onClick.AddListener(
                    [this, i] { ++clicks[static_cast<std::size_t>(i)]; });
                rows.push_back(&row);
            }
        });
        h.Load("S");
        h.Step();
    }

    // Runs frames until the list is at rest, with 600 as the limit. Callers assert the result, so
    // a list that keeps moving fails the test instead of hanging it.
    bool Settle() {
        return h.StepUntil([this] { return !list->IsMoving(); }, 600);
    }

    Harness h;
    Ref<ScrollList> list;
    std::vector<Ref<Node>> rows;
    std::vector<int> clicks;
    int begins = 0;
    int ends = 0;
};

} // namespace

// Rows follow the pointer one to one while held, then the list coasts on its release velocity and
// comes to rest within its range.
TEST_P(ScrollListTest, DragMovesTheContentWithThePointerThenCarriesOnAndStops) {
    Pointer p(h, GetParam());
    const float x = 540;
    p.Down({x, 1100});
    p.Move({x, 1070}); // past the drag threshold: the list takes over from here
    ASSERT_TRUE(list->IsDragging());
    p.Move({x, 770});
    // The offset counts from 1070, where the list took over, and not from the press at 1100: 1070
    // - 770 = 300, not 330.
    EXPECT_FLOAT_EQ(list->ScrollOffset(), 300.0f);
    EXPECT_FLOAT_EQ(rows[0]->layoutRect.y, kViewTop - 300.0f) << "the content is laid out where it scrolled";
    // Five even moves of 60 px a frame, ending at 470, give the release a steady speed. The
    // pointer goes up at that same point, so the release adds no travel of its own.
    for (int i = 1; i <= 5; ++i)
        p.Move({x, 770.0f - 60.0f * static_cast<float>(i)});
    p.Up({x, 470});
    const float released = list->ScrollOffset();
    EXPECT_GT(list->Velocity(), 0.0f);
    h.Step(5);
    EXPECT_GT(list->ScrollOffset(), released) << "a release in motion carries on";
    ASSERT_TRUE(Settle());
    EXPECT_LE(list->ScrollOffset(), kMaxOffset);
    EXPECT_GT(list->ScrollOffset(), released);
}

TEST_P(ScrollListTest, ADragStartingOnAButtonScrollsWithoutClickingButATapClicks) {
    Pointer p(h, GetParam());
    const Vec2 c = uitest::CanvasCenter(*rows[1]);
    // Six moves of 50 px. The row travels with the pointer, so the release still happens over the
    // same button, and it is the drag that has to suppress the click.
    p.Drag(c, {c.x, c.y - 300}, 6);
    EXPECT_EQ(clicks[1], 0);
    EXPECT_GT(list->ScrollOffset(), 0.0f);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);

    // The drag shifted row 1 and may have left the list coasting. The step after the reset
    // refreshes layoutRect, which CanvasCenter reads for the tap.
    list->SetScrollOffset(0);
    h.Step();
    p.Tap(uitest::CanvasCenter(*rows[1]));
    EXPECT_EQ(clicks[1], 1);
    EXPECT_EQ(begins, 1) << "a tap is no drag";
    EXPECT_EQ(list->ScrollOffset(), 0.0f);
}

TEST_P(ScrollListTest, IsDraggingFromBeginDragToEndDrag) {
    Pointer p(h, GetParam());
    EXPECT_FALSE(list->IsDragging());
    p.Down({540, 800});
    p.Move({540, 810}); // within the threshold
    EXPECT_FALSE(list->IsDragging());
    EXPECT_EQ(begins, 0);
    // This pulls down from offset 0, where there is nothing to scroll to. The drag state and its
    // begin event still come, because they depend on pointer travel and not on scroll room.
    p.Move({540, 900});
    EXPECT_TRUE(list->IsDragging());
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 0);
    p.Move({540, 1000});
    EXPECT_TRUE(list->IsDragging());
    p.Up({540, 1000});
    EXPECT_FALSE(list->IsDragging());
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
}

TEST_P(ScrollListTest, OverscrollFollowsWithResistanceAndSpringsBack) {
    struct Case {
        const char* name;
        // A negative value marks the short list case. It is also passed to SetScrollOffset, which
        // clamps it to 0.
        float startOffset;
        float travel; // canvas px, positive = pointer moves down
        float rest;
    };
    // The short list case has to stay last: it sets contentHeight on the shared list and nothing
    // restores it for a later case.
    const Case cases[] = {
        {"past the top", 0.0f, 500.0f, 0.0f},
        {"past the bottom", kMaxOffset, -500.0f, kMaxOffset},
        {"short list past the bottom", -1.0f, -400.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.startOffset < 0)
            list->contentHeight = 300.0f; // shorter than the viewport
        list->SetScrollOffset(c.startOffset);
        h.Step();
        Pointer p(h, GetParam());
        p.Down({540, 800});
        // A small first move in the direction of travel comes before the long one, because
        // distance covered before the list takes over is not scrolled.
        p.Move({540, 800 + (c.travel > 0 ? 25.0f : -25.0f)});
        p.Move({540, 800 + c.travel});
        // Distance beyond the resting end, whichever end it is. For a travel of 500 it must lie
        // between 50 and 400, for one of -400 between 50 and 320.
        const float over = std::fabs(list->ScrollOffset() - c.rest);
        EXPECT_GT(over, 50.0f) << "it moves past the end";
        EXPECT_LT(over, std::fabs(c.travel) * 0.8f) << "but less than the pointer";
        p.Up({540, 800 + c.travel});
        ASSERT_TRUE(Settle());
        EXPECT_FLOAT_EQ(list->ScrollOffset(), c.rest);
    }
}

TEST_P(ScrollListTest, RowsOutsideTheViewportAreNotHit) {
    Pointer p(h, GetParam());
    // Row 5 lies just below the viewport.
    p.Tap({540, kViewTop + kViewHeight + kRowHeight * 0.5f});
    // The tap was at y 1400, the middle of row 5 (1300 to 1500), but the viewport ends at 1300.
    // Row 4 is tapped next to show that a row inside the viewport does react.
    EXPECT_EQ(clicks[5], 0);
    p.Tap(uitest::CanvasCenter(*rows[4]));
    EXPECT_EQ(clicks[4], 1);
}

INSTANTIATE_TEST_SUITE_P(MouseAndTouch, ScrollListTest, ::testing::Values(eVia::Mouse, eVia::Touch),
                         ::testing::PrintToStringParamName());

// TEST_F on a parameterized fixture runs once and has no parameter, so GetParam() must not be
// called here.
TEST_F(ScrollListTest, ScrollOffsetFromCodeIsClampedAndNormalized) {
    struct Case {
        float set;
        float offset;
        float normalized;
    };
    // Normalized is offset / 3000: 1500 gives 0.5, while 5000 is first clamped to 3000 and gives
    // 1.
    const Case cases[] = {
        {-100, 0, 0}, {1500, 1500, 0.5f}, {5000, kMaxOffset, 1}, {kMaxOffset, kMaxOffset, 1}};
    for (const Case& c : cases) {
        list->SetScrollOffset(c.set);
        h.Step();
        EXPECT_FLOAT_EQ(list->ScrollOffset(), c.offset) << "set " << c.set;
        EXPECT_FLOAT_EQ(list->NormalizedPosition(), c.normalized) << "set " << c.set;
    }
    list->SetNormalizedPosition(0.25f);
    EXPECT_FLOAT_EQ(list->ScrollOffset(), 0.25f * kMaxOffset);
    list->ScrollToTop();
    h.Step();
    EXPECT_EQ(list->ScrollOffset(), 0.0f);
    EXPECT_FLOAT_EQ(rows[0]->layoutRect.y, kViewTop);
}

TEST_F(ScrollListTest, HiddenRowsTakeNoRoomAndTheContentHeightFollows) {
    EXPECT_FLOAT_EQ(list->ContentHeight(), kRows * kRowHeight);
    rows[3]->SetActive(false);
    h.Step();
    // Hiding one row leaves 19 * 200 = 3800, and row 4 moves up into the place of row 3 at 300 +
    // 600 = 900.
    EXPECT_FLOAT_EQ(list->ContentHeight(), (kRows - 1) * kRowHeight);
    EXPECT_FLOAT_EQ(rows[4]->layoutRect.y, kViewTop + 3 * kRowHeight);
    // A height set here replaces the measured 3800, so the largest offset becomes 2500 - 1000 =
    // 1500.
    list->contentHeight = 2500.0f; // set by the owner
    h.Step();
    EXPECT_FLOAT_EQ(list->ContentHeight(), 2500.0f);
    EXPECT_FLOAT_EQ(list->MaxScrollOffset(), 1500.0f);
}

TEST(ScrollListMeasureTest, WithoutALayoutTheContentEndsAtItsLowestChild) {
    Harness h;
    Ref<ScrollList> list;
    Ref<Node> low;
    h.AddScreen("S", [&] {
        Node& canvas = h.Rt().CreateRoot("Canvas");
        Node& ln = canvas.AddChild("List");
        ln.rect = RectTransform::Box({0, 0}, {0, 0}, {0, 0}, {1080, 1000});
        list = &ln.AddComponent<ScrollList>();
        Node& content = ln.AddChild("Content");
        content.AddChild("A").rect = RectTransform::Row(0, 300);
        // The gaps between children count, because the lowest bottom edge decides and not the sum
        // of heights. C ends at 1800 + 400 = 2200, and once it is hidden B decides with 900 + 500
        // = 1400.
        content.AddChild("B").rect = RectTransform::Row(900, 500);
        low = &content.AddChild("C");
        low->rect = RectTransform::Row(1800, 400);
    });
    h.Load("S");
    h.Step();
    EXPECT_FLOAT_EQ(list->ContentHeight(), 2200.0f);
    low->SetActive(false);
    h.Step();
    EXPECT_FLOAT_EQ(list->ContentHeight(), 1400.0f);
}
