/*
 * Checks the app's message boxes and loading panels by opening them through the AppManager on the
 * first screen and reading back their texts, buttons, slider and nodes. Expected texts come from
 * T(), which looks a key up in the current language, so a language switch must come before both
 * the box and the expectation. Destroying a node and changing the screen wait for a frame's end;
 * tests therefore call Step before they look at what is gone, and Ref handles then read empty. One
 * test builds a MessageBox by hand, to watch its action on a button that outlives it.
 */
#include "app/LoadingPanel.h"
#include "app/MessageBox.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "support/TestScreens.h"
#include "support/UiText.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Each test gets its own Harness and screens, so boxes, panels and the chosen language start
// afresh.
class DialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AddScreens(h, {.dialogs = true});
        h.Load("LanguageSelectionScreen");
        h.Step();
        app = AppManager::Instance();
        loc = LocalizationManager::Instance();
    }
    // Reads the AppManager's own reference, where OpenBoxes() walks the nodes under "Canvas". Once
    // the newest box is closed this is null, even while an older box is still open.
    MessageBox* Newest() { return app->messageBox.Get(); }
    Harness h;
    AppManager* app = nullptr;
    LocalizationManager* loc = nullptr;
};

// One ShowMessageBox call as a table row. `title`, `message`, `first` and `second` are text keys;
// `addOn` is the raw text that follows the message, and `size` is shown in MB when it is above 0.
struct DialogCase {
    const char* title;
    const char* message;
    const char* addOn;
    const char* first;
    const char* second; // nullptr: one button
    int size;
    // Rows that leave this out have no lead-in to translate, so their add-on is expected
    // unchanged.
    const char* leadIn = nullptr; // the key the add-on's " while ...: " lead-in shows as
};

// Every dialog the app shows.
const DialogCase kDialogs[] = {
    {"error", "error", " while saving file: disk full", "ok", nullptr, 0, "while_saving_file_text"},
    {"error_text", "no_internet_access_text", "", "ok", nullptr, 0},
    {"error_text", "no_server_connection_text", "", "ok", nullptr, 0},
    {"error", "error", " while loading books data: HTTP 500", "ok", nullptr, 0,
     "while_loading_books_data_text"},
    {"download_books_permission_title_text", "download_books_permission_message_text", "", "cancel_btn_text",
     "confirm_btn_text", 15},
    {"error", "error", " while loading book texture: refused", "ok", nullptr, 0,
     "while_loading_book_texture_text"},
    {"stop_download_text", "stop_download_message_text", "", "cancel_btn_text", "confirm_btn_text", 0},
    {"error_text", "no_internet_access_text", "", "cancel_btn_text", "retry_text", 0},
    {"download_videos_permission_title_text", "download_videos_permission_message_text", "",
     "cancel_btn_text", "confirm_btn_text", 120},
    {"error", "error", " while downloading video: timeout", "ok", nullptr, 0, "while_downloading_video_text"},
    {"error_text", "qr_code_not_valid_text", "", "ok", nullptr, 0},
};

} // namespace

// Shows each row of the table in each of the four languages, one box at a time, and compares the
// box with texts looked up separately.
TEST_F(DialogsTest, EveryDialogInEveryLanguageShowsItsTextsAndButtons) {
    for (int lang = 1; lang <= 4; ++lang) {
        loc->SelectLanguage(lang);
        for (const DialogCase& d : kDialogs) {
            // The second action and the second key are given together or left out together, as the
            // button needs both. The empty Action also gives the two branches of the conditional a
            // common type.
            app->ShowMessageBox(
                d.title, d.message, d.addOn, [] {}, d.first, d.second ? [] {} : MessageBox::Action{},
                d.second ? std::optional<std::string>(d.second) : std::nullopt, d.size);
            // A frame has to be drawn with the box in it before LastFrame() can be searched for
            // the message below.
            h.Step();
            MessageBox* box = Newest();
            ASSERT_NE(box, nullptr);
            // A lead-in shows in the language of the box; the reason after it as it came.
            std::string addOn = d.addOn;
            // Rebuilds the add-on with a translated lead-in. In " while saving file: disk full"
            // the first ": " is at 18, so substr(20) keeps "disk full", which then follows the
            // text of "while_saving_file_text" and a space.
            if (d.leadIn)
                addOn = " " + T(d.leadIn) + " " + addOn.substr(addOn.find(": ") + 2);
            // The size follows directly, without a space: 15 adds "15MB", 0 adds nothing.
            const std::string expectedMessage =
                T(d.message) + addOn + (d.size > 0 ? std::to_string(d.size) + "MB" : "");
            // Language 3 is English, where "while" belongs in the text; in the others it would
            // mean an untranslated lead-in.
            if (d.leadIn && lang != 3) {
                EXPECT_EQ(box->messageText->GetText().find("while"), std::string::npos) << lang << d.addOn;
            }
            EXPECT_EQ(box->titleText->GetText(), T(d.title)) << lang << d.title;
            EXPECT_EQ(box->messageText->GetText(), expectedMessage) << lang << d.message;
            EXPECT_EQ(box->buttonText->GetText(), T(d.first));
            EXPECT_EQ(box->buttonTwoObj->ActiveSelf(), d.second != nullptr);
            if (d.second) {
                EXPECT_EQ(box->buttonTwoText->GetText(), T(d.second));
            }
            // The comparisons above look up the same keys on both sides, so a missing key would
            // pass them. These two lines catch that for the title and the first button.
            EXPECT_NE(box->titleText->GetText(), "Localized Text Not Found!");
            EXPECT_NE(box->buttonText->GetText(), "Localized Text Not Found!");
            // Shown on screen, in the drawn frame.
            auto texts = h.Rt().LastFrame().Texts();
            // The message must be drawn as one whole string, since each drawn text is compared in
            // full.
            EXPECT_NE(std::find(texts.begin(), texts.end(), expectedMessage), texts.end());
            // Closed before the next row, so that boxes don't pile up and the final check finds
            // none left from any round.
            app->CloseMessageBox();
            h.Step();
        }
    }
    EXPECT_TRUE(OpenBoxes().empty());
}

TEST_F(DialogsTest, SizeIsAppendedOnlyWhenPositive) {
    // Covers both sides of zero and a value near the lowest int. The boxes are left open, as
    // Newest() follows the latest one, and the text is already set when ShowMessageBox returns.
    for (int size : {0, -1, -2147483647, 1, 15}) {
        app->ShowMessageBox("error", "error", "", nullptr, "ok", nullptr, std::nullopt, size);
        const std::string expected = T("error") + (size > 0 ? std::to_string(size) + "MB" : "");
        EXPECT_EQ(Newest()->messageText->GetText(), expected) << size;
    }
}

// Tries the key without an action, the action without a key, then both; only the last shows the
// second button.
TEST_F(DialogsTest, SecondButtonNeedsBothItsKeyAndItsAction) {
    app->ShowMessageBox("error", "error", "", nullptr, "ok", nullptr, "retry_text");
    EXPECT_FALSE(Newest()->buttonTwoObj->ActiveSelf());
    app->ShowMessageBox(
        "error", "error", "", nullptr, "ok", [] {}, std::nullopt);
    EXPECT_FALSE(Newest()->buttonTwoObj->ActiveSelf());
    app->ShowMessageBox(
        "error", "error", "", nullptr, "ok", [] {}, "retry_text");
    EXPECT_TRUE(Newest()->buttonTwoObj->ActiveSelf());
}

TEST_F(DialogsTest, TwoBoxesStackAndCloseNewestOnlyOnce) {
    app->ShowMessageBox("error", "error", "", nullptr, "ok");
    app->ShowMessageBox("error_text", "no_internet_access_text", "", nullptr, "ok");
    h.Step();
    auto boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The newest box is the last child of "Canvas", the order OpenBoxes() relies on for "oldest
    // first".
    EXPECT_EQ(h.Find("Canvas")->Children().back().get(), boxes[1]);
    // A Ref rather than a pointer, so that the end of the test can tell whether the older box is
    // still alive.
    Ref<Node> first(boxes[0]);
    app->CloseMessageBox();
    h.Step();
    EXPECT_EQ(OpenBoxes().size(), 1u);
    app->CloseMessageBox(); // the newest is gone: nothing happens
    h.Step();
    EXPECT_EQ(OpenBoxes().size(), 1u);
    EXPECT_TRUE(first);
}

TEST_F(DialogsTest, EitherButtonClosesTheBoxAndRunsItsAction) {
    int ones = 0, twos = 0;
    // Opens the same two-button question each time; the counters are captured by reference and
    // tell which action ran, and how often.
    const auto show = [&] {
        app->ShowMessageBox(
            "stop_download_text", "stop_download_message_text", "", [&] { ++ones; }, "cancel_btn_text",
            [&] { ++twos; }, "confirm_btn_text");
        h.Step();
    };
    show();
    h.Click(Newest()->buttonTwo->GetNode());
    EXPECT_EQ(twos, 1);
    EXPECT_EQ(ones, 0);
    EXPECT_TRUE(OpenBoxes().empty());
    show();
    h.Click(Newest()->buttonOne->GetNode());
    EXPECT_EQ(ones, 1);
    EXPECT_EQ(twos, 1);
    EXPECT_TRUE(OpenBoxes().empty());
    // A box without a first action still closes on its button.
    app->ShowMessageBox("error", "error", "", nullptr, "ok");
    h.Step();
    // This box was given a null action, so the click must close it without calling anything;
    // `ones` stays at 1.
    h.Click(Newest()->buttonOne->GetNode());
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_EQ(ones, 1);
}

TEST_F(DialogsTest, BoxesGoWithTheirScreenAndTheReferenceReadsEmpty) {
    app->ShowMessageBox("error", "error", "", nullptr, "ok");
    // The progress variant fills both `loadingPanel` and `panel`, so both references are there to
    // be emptied by the screen change.
    app->ShowLoadingPanelWithProgressBar(false);
    h.Rt().LoadScreen("BookSelectionScene");
    // LoadScreen only asks for the change; it happens at the end of this frame. The AppManager
    // itself lives on, which is why its references must read empty instead of dangling.
    h.Step();
    EXPECT_FALSE(app->messageBox);
    EXPECT_FALSE(app->loadingPanel);
    EXPECT_FALSE(app->panel);
    app->ShowLoadingPanel(); // a fresh panel on the new screen
    EXPECT_TRUE(app->loadingPanel);
}

TEST_F(DialogsTest, PlainPanelIgnoresProgressAndBlocksTheProgressPanel) {
    app->ShowLoadingPanel();
    Ref<Node> plain = app->loadingPanel;
    // A panel is already up, so this request is dropped: the node stays the same and `panel`, the
    // progress component, stays empty.
    app->ShowLoadingPanelWithProgressBar(false);
    EXPECT_EQ(app->loadingPanel, plain);
    EXPECT_FALSE(app->panel);
    // With no progress component to write to, these two calls must pass without effect.
    app->SetLoadingFileName("a.mp4", 2, 5);
    app->UpdateLoadingPanel(0.5f);
    app->CloseLoadingPanel(false);
    h.Step();
    EXPECT_FALSE(plain);
    // Passing true hides the panel's stop button; passing false, as the next test does, leaves it
    // active.
    app->ShowLoadingPanelWithProgressBar(true);
    ASSERT_TRUE(app->panel);
    EXPECT_FALSE(app->panel->btn->ActiveSelf());
}

TEST_F(DialogsTest, ProgressPanelFileLineBarAndPercentage) {
    app->ShowLoadingPanelWithProgressBar(false);
    LoadingPanel* p = app->panel.Get();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->btn->ActiveSelf());
    // Without an open book, or for a file that is none of its videos, the
    // line has no name; a video of the open book is named as its row.
    auto* loc = LocalizationManager::Instance();
    const std::string downloading = loc->GetLocalizedUIText("downloading_text");
    app->SetLoadingFileName("fox_forest_01.mp4", 2, 5);
    EXPECT_EQ(p->loadingText->GetText(), downloading + " (2/5)");
    auto book = std::make_shared<BookItem>();
    book->video_ru = {"fox_forest_01.mp4", "fox_forest_02.mp4"};
    app->CurrentBook = book;
    app->SetLoadingFileName("fox_forest_02.mp4", 2, 5);
    EXPECT_EQ(p->loadingText->GetText(),
              downloading + " (2/5): " + loc->GetLocalizedUIText("video_text") + " 2");
    app->SetLoadingFileName("fox_forest.jpg", 1, 3);
    // The cover is not in the book's `video_ru`, so the line falls back to the counter alone.
    EXPECT_EQ(p->loadingText->GetText(), downloading + " (1/3)");
    // The panel stays open across the switch; the next SetLoadingFileName writes its line in the
    // new language.
    loc->SelectLanguage(4);
    app->SetLoadingFileName("fox_forest_01.mp4", 1, 2);
    EXPECT_EQ(p->loadingText->GetText(), loc->GetLocalizedUIText("downloading_text") +
                                             " (1/2): " + loc->GetLocalizedUIText("video_text") + " 1");
    // A literal Japanese text, because the comparison above would also hold if both lookups failed
    // alike.
    EXPECT_NE(p->loadingText->GetText().find("動画 1"), std::string::npos) << p->loadingText->GetText();
    struct Row {
        float value;
        float bar;
        const char* text;
    };
    // A cover (no batch of videos): the file's measure.
    app->SetLoadingFileName("fox_forest.jpg", 1, 3);
    // The bar is 0.9 of the value, held between 0 and 1: 0.5 gives 0.45, and 1.5 gives 1.35, held
    // at 1. The text is the percentage cut to a whole number and not held: 0.999 reads "99%", 1.5
    // reads "150%".
    for (Row r : {Row{0.0f, 0.0f, "0%"}, Row{0.5f, 0.45f, "50%"}, Row{0.999f, 0.8991f, "99%"},
                  Row{1.0f, 0.9f, "100%"}, Row{1.5f, 1.0f, "150%"}, Row{-0.5f, 0.0f, "-50%"}}) {
        app->UpdateLoadingPanel(r.value);
        EXPECT_NEAR(p->slider->Value(), r.bar, 1e-6f) << r.value;
        EXPECT_EQ(p->progressText->GetText(), r.text) << r.value;
    }
    // Beside a counter of videos, one measure: the batch's, not the file's
    // "58%" beside "(2/8)". A single video is its own batch.
    struct BatchRow {
        int index;
        int count;
        float value;
        float bar;
        const char* text;
    };
    // The batch's share is (index - 1 + value) / count. For 2 of 8 at 0.58 that is 1.58 / 8 =
    // 0.1975: "19%", with the bar at 0.9 of it. Unlike a cover's, a batch's share stops at 100%,
    // so 2 of 2 at 1.5 keeps the bar at 0.9.
    for (BatchRow r : {BatchRow{2, 8, 0.58f, 0.9f * 1.58f / 8.0f, "19%"}, BatchRow{1, 2, 0.0f, 0.0f, "0%"},
                       BatchRow{2, 2, 1.0f, 0.9f, "100%"}, BatchRow{1, 1, 0.5f, 0.45f, "50%"},
                       BatchRow{2, 2, 1.5f, 0.9f, "100%"}}) {
        app->SetLoadingFileName("fox_forest_01.mp4", r.index, r.count);
        app->UpdateLoadingPanel(r.value);
        EXPECT_NEAR(p->slider->Value(), r.bar, 1e-5f) << r.index << "/" << r.count << " at " << r.value;
        EXPECT_EQ(p->progressText->GetText(), r.text) << r.index << "/" << r.count << " at " << r.value;
    }
    // The covers count the files done from 0: "(1/3)" at half of the second
    // cover is half of the batch.
    app->SetLoadingFileName("fox_forest.jpg", 1, 3, 1);
    // The fourth argument above is the number of files already done, so the share is (1 + 0.5) / 3
    // = 0.5 and the bar 0.9 * 0.5 = 0.45, while the counter still reads "(1/3)".
    app->UpdateLoadingPanel(0.5f);
    EXPECT_NEAR(p->slider->Value(), 0.45f, 1e-5f);
    EXPECT_EQ(p->progressText->GetText(), "50%");
    EXPECT_EQ(p->loadingText->GetText(), loc->GetLocalizedUIText("downloading_text") + " (1/3)");
}

TEST_F(DialogsTest, CloseLoadingPanelWithoutAnyPanel) {
    // Closing with nothing open must be harmless, with either argument.
    app->CloseLoadingPanel(false);
    app->CloseLoadingPanel(true); // no "BookInfoManager" on this screen: nothing more
    h.Step();
    EXPECT_FALSE(app->loadingPanel);
}

TEST_F(DialogsTest, BoxDestroyedRemovesItsFirstButtonAction) {
    // A box whose first button lives outside it, so the button outlasts the
    // box and a left-over action would still run.
    Button& outside = h.Rt().CreateRoot("OutsideButton").AddComponent<Button>();
    Node& boxNode = h.Rt().CreateRoot("Box");
    MessageBox& box = boxNode.AddComponent<MessageBox>();
    // Only the first button is assigned; SetMessage below gets no second key or action and has to
    // manage without the other parts.
    box.buttonOne = outside;
    int runs = 0;
    box.SetMessage(
        "error", "error", std::nullopt, "ok", std::nullopt, [&] { ++runs; }, nullptr, 0);
    outside.Click();
    ASSERT_EQ(runs, 1) << "the action is added to the first button";
    // Counted with the box's action included and compared as a difference, so other listeners on
    // the button don't matter.
    const auto listeners = outside.onClick.ListenerCount();
    boxNode.Destroy();
    outside.Click(); // the destroy is deferred: until the end of the frame the action stays
    EXPECT_EQ(runs, 2);
    h.Step();
    EXPECT_EQ(outside.onClick.ListenerCount(), listeners - 1);
    outside.Click();
    EXPECT_EQ(runs, 2) << "the box's destroy step removes its action";
}

TEST_F(DialogsTest, StopButtonAsksWhetherToStopTheDownloads) {
    app->ShowLoadingPanelWithProgressBar(false);
    h.Step();
    ASSERT_TRUE(app->panel);
    // The click on the panel's stop button opens the question by itself; the test never calls
    // ShowMessageBox.
    h.Click(*app->panel->btn);
    MessageBox* box = Newest();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->titleText->GetText(), T("stop_download_text"));
    EXPECT_EQ(box->messageText->GetText(), T("stop_download_message_text"));
    EXPECT_EQ(box->buttonText->GetText(), T("cancel_btn_text"));
    EXPECT_EQ(box->buttonTwoText->GetText(), T("confirm_btn_text"));
    // "Cancel" only closes the question; the panel stays.
    h.Click(box->buttonOne->GetNode());
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_TRUE(app->loadingPanel);
    // "Yes" stops the downloads: the panel closes.
    h.Click(*app->panel->btn);
    // Newest() is read again, since the first question was closed and `box` no longer points to an
    // open one.
    h.Click(Newest()->buttonTwo->GetNode());
    EXPECT_FALSE(app->loadingPanel);
}
