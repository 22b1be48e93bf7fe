/*
 * Pulls a list down past its top and checks when a refresh is raised, how far the pull has got and
 * where the list comes to rest. The fixture builds a list with a PullToRefresh on the same node
 * and counts the refreshes. StartPull presses and drags, EndPull releases at the same spot, and
 * Settle steps until the list has stopped. After a refresh the list stays held open until
 * EndRefreshing is called, so a test must call it before expecting the list back at 0. The last
 * test replaces the list's own dragging flag to show that the release is read from it.
 */
#include "UiTestSupport.h"

#include "engine/ui/Image.h"
#include "engine/ui/PullToRefresh.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/VerticalLayout.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;
using uitest::eVia;
using uitest::Pointer;

namespace {

constexpr float kPullDistance = 150.0f;
constexpr float kIndicatorHeight = 120.0f;
// Unlike the grey of the rows, so the indicator's dots can be told apart by colour in the drawn
// frame.
constexpr Color kIndicator = Color::Rgb(10, 200, 30);

// A list whose dragging flag the test can also drive, the way a list
// specialisation keeps its own flag.
class FlaggedList : public ScrollList {
  public:
    // Off by default, so the list's real drag state counts unless a test takes over.
    bool overrideFlag = false;
    bool flag = false;
    bool IsDragging() const override { return overrideFlag ? flag : ScrollList::IsDragging(); }
};

class PullToRefreshTest : public ::testing::TestWithParam<eVia> {
  protected:
    void SetUp() override {
        h.AddScreen("S", [this] {
            Node& canvas = h.Rt().CreateRoot("Canvas");
            Node& ln = canvas.AddChild("List");
            ln.rect = RectTransform::Box({0, 0}, {0, 0}, {0, 300}, {1080, 1000});
            list = &ln.AddComponent<FlaggedList>();
            refresh = &ln.AddComponent<PullToRefresh>();
            refresh->pullDistance = kPullDistance;
            refresh->indicatorHeight = kIndicatorHeight;
            refresh->color = kIndicator;
            refresh->onRefresh.AddListener([this] { ++refreshes; });
            Node& content = ln.AddChild("Content");
            content.AddComponent<VerticalLayout>();
            // Ten rows of 200 make 2000, twice the height of the list.
            for (int i = 0; i < 10; ++i) {
                Node& row = content.AddChild("Row" + std::to_string(i));
                row.rect = RectTransform::Row(0, 200);
                row.AddComponent<Image>(Color{0.9f, 0.9f, 0.9f, 1});
            }
        });
        h.Load("S");
        h.Step();
    }

    // Presses, passes the drag threshold, then pulls down by `travel`.
    void StartPull(Pointer& p, float travel) {
        // The first 25 get past the drag threshold, and travel counts from there: a pull of 600
        // goes through y 525, 825 and 1125.
        p.Down({540, kPressY});
        p.Move({540, kPressY + 25});
        p.Move({540, kPressY + 25 + travel * 0.5f});
        p.Move({540, kPressY + 25 + travel});
    }
    // Pass the travel at which the pointer now is; another value would release it somewhere else.
    void EndPull(Pointer& p, float travel) { p.Up({540, kPressY + 25 + travel}); }

    bool Settle() {
        // Gives up after 600 steps and then returns false, so a list that never stops fails the
        // test instead of hanging it.
        return h.StepUntil([this] { return !list->IsMoving(); }, 600);
    }

    int IndicatorDots() {
        int n = 0;
        for (auto& c : h.Rt().LastFrame().commands)
            n += c.color.r == kIndicator.r && c.color.g == kIndicator.g && c.color.b == kIndicator.b;
        return n;
    }

    static constexpr float kPressY = 500.0f;
    Harness h;
    Ref<FlaggedList> list;
    Ref<PullToRefresh> refresh;
    int refreshes = 0;
};

} // namespace

TEST_P(PullToRefreshTest, RefreshesOnlyWhenReleasedPastThePullDistance) {
    struct Case {
        const char* name;
        float travel; // pointer travel down after the drag began
        float backTo; // < 0: released there; else moved back to this travel first
        int refreshes;
    };
    const Case cases[] = {
        {"short pull", 150.0f, -1.0f, 0},
        {"long pull", 600.0f, -1.0f, 1},
        {"long pull taken back before release", 600.0f, 100.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one list, so each starts with a fresh count and must leave the list at
        // rest for the next.
        refreshes = 0;
        Pointer p(h, GetParam());
        StartPull(p, c.travel);
        EXPECT_EQ(refreshes, 0) << "nothing before the release";
        // True for both long pulls: the one taken back also reached the full distance before it
        // was moved back.
        const bool past = c.refreshes > 0 || c.backTo >= 0;
        if (past) {
            EXPECT_EQ(refresh->PullProgress(), 1.0f);
        } else {
            // The pointer travelled 150, as much as pullDistance, yet progress stays under 1: its
            // travel does not count in full. That is why the long pulls use 600.
            EXPECT_GT(refresh->PullProgress(), 0.2f);
            EXPECT_LT(refresh->PullProgress(), 1.0f);
        }
        float at = c.travel;
        if (c.backTo >= 0) {
            at = c.backTo;
            // Back at a travel of 100 the progress drops again. The release then raises nothing,
            // so the position at release decides, not the furthest point reached.
            p.Move({540, kPressY + 25 + at});
            EXPECT_LT(refresh->PullProgress(), 1.0f);
        }
        EndPull(p, at);
        EXPECT_EQ(refreshes, c.refreshes);
        EXPECT_EQ(refresh->IsRefreshing(), c.refreshes > 0);
        // The count is checked again once the list has stopped, because the way back must not
        // raise a second refresh.
        ASSERT_TRUE(Settle());
        EXPECT_EQ(refreshes, c.refreshes) << "once per pull";
        if (c.refreshes > 0) {
            // Offsets below 0 mean pulled down past the top; here the list rests at -120, the
            // indicator's height.
            EXPECT_FLOAT_EQ(list->ScrollOffset(), -kIndicatorHeight) << "held open under the spinner";
            refresh->EndRefreshing();
            ASSERT_TRUE(Settle());
        }
        EXPECT_EQ(list->ScrollOffset(), 0.0f);
        EXPECT_EQ(refresh->PullProgress(), 0.0f);
    }
}

TEST_P(PullToRefreshTest, EndRefreshingHidesTheSpinnerAndTheNextPullRefreshesAgain) {
    Pointer p(h, GetParam());
    h.Step();
    EXPECT_EQ(IndicatorDots(), 0) << "nothing at rest";
    StartPull(p, 600);
    EXPECT_GT(IndicatorDots(), 0) << "the pull shows its progress";
    EndPull(p, 600);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(refresh->IsRefreshing());
    // While pulling, the number of dots is left open; once refreshing, the spinner draws exactly
    // eight.
    EXPECT_EQ(IndicatorDots(), 8) << "the spinner";

    refresh->EndRefreshing();
    EXPECT_FALSE(refresh->IsRefreshing());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(list->ScrollOffset(), 0.0f);
    EXPECT_EQ(IndicatorDots(), 0);
    refresh->EndRefreshing(); // again: nothing happens
    EXPECT_EQ(list->ScrollOffset(), 0.0f);

    StartPull(p, 600);
    EndPull(p, 600);
    EXPECT_EQ(refreshes, 2);
}

TEST_P(PullToRefreshTest, APullWhileRefreshingRaisesAgainAndOneEndRefreshingEndsIt) {
    Pointer p(h, GetParam());
    StartPull(p, 600);
    EndPull(p, 600);
    ASSERT_TRUE(Settle());
    // This pull starts with the list already held open at the indicator's height.
    StartPull(p, 600);
    EndPull(p, 600);
    EXPECT_EQ(refreshes, 2);
    EXPECT_TRUE(refresh->IsRefreshing());
    // Two refreshes were raised, but refreshing is a state and not a count, so one call ends it.
    refresh->EndRefreshing();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(refresh->IsRefreshing());
    EXPECT_EQ(list->ScrollOffset(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(MouseAndTouch, PullToRefreshTest, ::testing::Values(eVia::Mouse, eVia::Touch),
                         ::testing::PrintToStringParamName());

TEST_F(PullToRefreshTest, TheListsDraggingFlagDecidesWhenThePullIsReleased) {
    list->overrideFlag = true;
    Pointer p(h, eVia::Touch);
    // Long enough to refresh, but with the flag held at false there is no drag whose end could be
    // noticed.
    StartPull(p, 600); // the list reports no drag meanwhile
    EXPECT_EQ(refreshes, 0);
    list->flag = true;
    // The step lets the true flag be seen. Setting it back to false without a step between would
    // leave no change to notice.
    h.Step();
    list->flag = false; // reported released, the finger still down
    h.Step();
    EXPECT_EQ(refreshes, 1);
    // The real release comes after the reported one and the flag is already false, so it does not
    // raise a second refresh.
    EndPull(p, 600);
    EXPECT_EQ(refreshes, 1);
}
