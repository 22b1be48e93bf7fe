/*
 * Drives a Dropdown through taps, drags and direct calls, and checks its open state, its value and
 * the notifications it raises. The fixture builds one screen with a dropdown of five options and a
 * separate button, and records each change and click. Gestures go through a Pointer and run once
 * with the mouse and once by touch; text, fonts and set values are tested once. Drawing is checked
 * by looking for texts in the last frame. A final test puts a dropdown inside a scroll list, where
 * the two compete for the same drag.
 */
#include "UiTestSupport.h"

#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace engine;
using uitest::eVia;
using uitest::Pointer;

namespace {

// The language screen's dropdown: a prompt and four languages, the last in
// the Japanese face; a button elsewhere on the screen.
class DropdownTest : public ::testing::TestWithParam<eVia> {
  protected:
    void SetUp() override {
        h.AddScreen("S", [this] {
            Node& canvas = h.Rt().CreateRoot("Canvas");
            Node& dn = canvas.AddChild("Dropdown");
            dn.rect = RectTransform::Box({0, 0}, {0, 0}, {140, 300}, {800, 120});
            dropdown = &dn.AddComponent<Dropdown>();
            // RowCenter works with this height, so the rows stay where the tests press.
            dropdown->rowHeight = 100;
            dropdown->AddOption("Select language");
            dropdown->AddOption("Русский");
            dropdown->AddOption("Oʻzbekcha");
            dropdown->AddOption("English");
            dropdown->AddOption("日本語", eFont::Japanese);
            dropdown->onValueChanged.AddListener([this](int v) { changes.push_back(v); });

            Node& bn = canvas.AddChild("Other");
            // Kept clear of the open list, whose five rows take 500 in height, so that a tap here
            // counts as outside it.
            bn.rect = RectTransform::Box({0, 0}, {0, 0}, {140, 1500}, {800, 150});
            bn.AddComponent<Image>(Color{0.5f, 0.5f, 0.5f, 1});
            button = &bn.AddComponent<Button>();
            button->onClick.AddListener([this] { ++clicks; });
        });
        h.Load("S");
        h.Step();
    }

    // Gives canvas coordinates: row 3 is centred 350 below the top of the list, 100 * 3.5. It
    // takes the rows to start at the top edge without gaps.
    Vec2 RowCenter(int row) const {
        const Rect list = dropdown->ListRect();
        return {list.x + list.w * 0.5f, list.y + dropdown->rowHeight * (static_cast<float>(row) + 0.5f)};
    }
    Vec2 Caption() const { return dropdown->GetNode().layoutRect.Center(); }

    Harness h;
    Ref<Dropdown> dropdown;
    Ref<Button> button;
    std::vector<int> changes;
    int clicks = 0;
};

// Returns the first match in drawing order, or null. The pointer leads into the given list, so it
// is good only as long as that list is unchanged.
const DrawCommand* FindText(const DrawList& list, const std::string& text) {
    for (auto& c : list.commands)
        if (c.kind == DrawCommand::eKind::Text && c.text == text)
            return &c;
    return nullptr;
}

} // namespace

TEST_P(DropdownTest, ClickOpensRowSelectsAndClosesAndSamePickRaisesNothing) {
    Pointer p(h, GetParam());
    EXPECT_FALSE(dropdown->IsOpen());
    p.Tap(Caption());
    ASSERT_TRUE(dropdown->IsOpen());
    p.Tap(RowCenter(3));
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_EQ(dropdown->Value(), 3);
    // One entry, so opening the list raised nothing and the pick was reported once.
    EXPECT_EQ(changes, (std::vector<int>{3}));

    // The same option again: closes, no notification.
    p.Tap(Caption());
    ASSERT_TRUE(dropdown->IsOpen());
    p.Tap(RowCenter(3));
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_EQ(changes, (std::vector<int>{3}));

    // The prompt is an option like the others.
    p.Tap(Caption());
    p.Tap(RowCenter(0));
    EXPECT_EQ(dropdown->Value(), 0);
    EXPECT_EQ(changes, (std::vector<int>{3, 0}));
}

TEST_P(DropdownTest, ClickOutsideClosesWithoutReachingTheWidgetBelow) {
    Pointer p(h, GetParam());
    p.Tap(Caption());
    ASSERT_TRUE(dropdown->IsOpen());
    // The tap lands on the button while the list is open. It closes the list and is used up by
    // that, which the same tap further down confirms by counting one click.
    p.Tap(uitest::CanvasCenter(button->GetNode()));
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(dropdown->Value(), 0);
    // Closed, the button works again.
    p.Tap(uitest::CanvasCenter(button->GetNode()));
    EXPECT_EQ(clicks, 1);
}

TEST_P(DropdownTest, CaptionClosesAnOpenListAndAPressLeavingTheListChangesNothing) {
    Pointer p(h, GetParam());
    p.Tap(Caption());
    // The caption toggles: this tap closes the list instead of opening it afresh.
    p.Tap(Caption());
    EXPECT_FALSE(dropdown->IsOpen());

    p.Tap(Caption());
    // Pressed on a row, released on another: no choice, still open.
    p.Down(RowCenter(1));
    // The rows are 100 apart, so the release is clearly over row 2. A choice needs press and
    // release on the same row.
    p.Move(RowCenter(2));
    p.Up(RowCenter(2));
    EXPECT_TRUE(dropdown->IsOpen());
    EXPECT_TRUE(changes.empty());
}

// Runs the TEST_P tests above once for each kind of input.
INSTANTIATE_TEST_SUITE_P(MouseAndTouch, DropdownTest, ::testing::Values(eVia::Mouse, eVia::Touch),
                         ::testing::PrintToStringParamName());

// A TEST_F on this fixture gets no parameter, so these tests must not call GetParam; they click
// through the harness instead.
TEST_F(DropdownTest, OptionTextSetByCodeShowsInCaptionAndEachOptionUsesItsFont) {
    // Option 0 is the current value, so its new text must also appear in the closed caption.
    dropdown->SetOptionText(0, "Выберите язык");
    // The valid indices are 0 to 4; any other is ignored.
    dropdown->SetOptionText(7, "ignored");
    // The texts are looked up in the last frame, so one has to be drawn with the change.
    h.Step();
    const DrawCommand* caption = FindText(h.Rt().LastFrame(), "Выберите язык");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->style.font, eFont::Regular);
    EXPECT_EQ(FindText(h.Rt().LastFrame(), "English"), nullptr) << "closed: only the caption";

    h.Click(dropdown->GetNode());
    ASSERT_TRUE(dropdown->IsOpen());
    const DrawList& frame = h.Rt().LastFrame();
    for (const char* text : {"Выберите язык", "Русский", "Oʻzbekcha", "English", "日本語"})
        EXPECT_NE(FindText(frame, text), nullptr) << text;
    ASSERT_NE(FindText(frame, "日本語"), nullptr);
    EXPECT_EQ(FindText(frame, "日本語")->style.font, eFont::Japanese);
    EXPECT_EQ(FindText(frame, "English")->style.font, eFont::Regular);
    // The open list lies above the rest of the canvas: the last texts drawn.
    EXPECT_EQ(frame.Texts().back(), "日本語");

    // ClickAt takes screen coordinates while RowCenter gives canvas ones, hence the conversion.
    h.ClickAt(uitest::ToScreen(h, RowCenter(4)));
    const DrawCommand* chosen = FindText(h.Rt().LastFrame(), "日本語");
    ASSERT_NE(chosen, nullptr);
    // The caption takes over the font of the chosen option along with its text.
    EXPECT_EQ(chosen->style.font, eFont::Japanese);
    EXPECT_EQ(changes, (std::vector<int>{4}));
}

TEST_F(DropdownTest, SetValueFromCodeClampsAndNotifiesOnlyOnChange) {
    struct Case {
        int set;
        bool quiet;
        int value;
        std::vector<int> changes;
    };
    // The cases run in order on one dropdown, each starting from the value the last one left. It
    // begins at 0; 9 is clamped to 4, the last of five options, and -3 to 0. The final case is
    // silent because the quiet call before it had already stored 1.
    const Case cases[] = {
        {2, false, 2, {2}},  {2, false, 2, {}}, {9, false, 4, {4}},
        {-3, false, 0, {0}}, {1, true, 1, {}},  {1, false, 1, {}},
    };
    for (const Case& c : cases) {
        // Only the record is cleared between cases; the value carries over.
        changes.clear();
        if (c.quiet)
            dropdown->SetValueWithoutNotify(c.set);
        else
            dropdown->SetValue(c.set);
        EXPECT_EQ(dropdown->Value(), c.value) << "set " << c.set;
        EXPECT_EQ(changes, c.changes) << "set " << c.set;
    }
}

TEST_F(DropdownTest, HiddenWhileOpenItStopsTakingPresses) {
    h.Click(dropdown->GetNode());
    ASSERT_TRUE(dropdown->IsOpen());
    // An open list takes presses outside it, as tested above. Hidden, it must let go of them, or
    // this click would be swallowed and the count would stay 0.
    dropdown->GetNode().SetActive(false);
    h.Click(button->GetNode());
    EXPECT_EQ(clicks, 1);
}

TEST_F(DropdownTest, NotInteractableDoesNotOpen) {
    dropdown->interactable = false;
    h.Click(dropdown->GetNode());
    EXPECT_FALSE(dropdown->IsOpen());
}

TEST(DropdownInScrollListTest, ClosedItHandsADragToTheListOpenItKeepsIt) {
    Harness h;
    Ref<ScrollList> list;
    Ref<Dropdown> dropdown;
    h.AddScreen("S", [&] {
        Node& canvas = h.Rt().CreateRoot("Canvas");
        Node& ln = canvas.AddChild("List");
        ln.rect = RectTransform::Box({0, 0}, {0, 0}, {0, 200}, {1080, 1200});
        list = &ln.AddComponent<ScrollList>();
        list->color = {1, 1, 1, 1};
        Node& content = ln.AddChild("Content");
        // Taller than the list's 1200, so there is something to scroll.
        list->contentHeight = 3000.0f;
        Node& dn = content.AddChild("Dropdown");
        dn.rect = RectTransform::Box({0, 0}, {0, 0}, {140, 600}, {800, 120});
        dropdown = &dn.AddComponent<Dropdown>();
        dropdown->AddOption("a");
        dropdown->AddOption("b");
    });
    h.Load("S");
    h.Step();
    const Vec2 start = dropdown->GetNode().layoutRect.Center();
    Pointer p(h, eVia::Mouse);

    // Starts on the dropdown itself. Moving 400 up turns the press into a drag, which must scroll
    // the list and not open the dropdown.
    p.Drag(start, {start.x, start.y - 400}, 8);
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_GT(list->ScrollOffset(), 0.0f) << "a drag from the closed dropdown scrolls the list";

    list->SetScrollOffset(0);
    // Lays the content out again at offset 0; the tap below reads the dropdown's centre afresh for
    // the same reason.
    h.Step();
    p.Tap(dropdown->GetNode().layoutRect.Center());
    ASSERT_TRUE(dropdown->IsOpen());
    // As long as the drag that scrolled the list before, but now the open dropdown keeps it, so
    // the offset stays exactly 0.
    p.Drag({1000, 1400}, {1000, 1000}, 8);
    EXPECT_EQ(list->ScrollOffset(), 0.0f);
    EXPECT_FALSE(dropdown->IsOpen()) << "pressed and released outside: closed";
}
