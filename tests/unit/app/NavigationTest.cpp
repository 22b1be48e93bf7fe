#include "engine/sys/Permissions.h"
#include "engine/ui/Dropdown.h"

#include "qr/QDispatcher.h"
#include "scenes/AppSettings.h"
#include "screens/Book.h"
#include "support/TestScreens.h"
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

using namespace engine;

namespace {

class NavigationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AddScreens(h);
        h.Load("LanguageSelectionScreen");
        h.Step();
    }
    const std::string& Active() { return h.Rt().ActiveScreenName(); }
    void Open(const std::string& name) {
        h.Rt().LoadScreen(name);
        h.Step();
        ASSERT_EQ(Active(), name);
    }
    void SwipeRight() { h.Drag({100, 600}, {700, 620}, 3); }
    Harness h;
};

// A card whose record tests can choose.
class TestBook : public Book {
  public:
    void Show(BookItemPtr b) { bookInfo = std::move(b); }
};

} // namespace

// Every screen the app registers, as the launcher builds it, for mouse and
// for touch input: the back key and a right swipe lead to the language
// screen.
TEST(NavigationAppScreensTest, BackKeyAndRightSwipeReturnToTheLanguageScreenFromEveryOtherScreen) {
    for (eInputType input : {eInputType::Mouse, eInputType::Touch}) {
        SCOPED_TRACE(input == eInputType::Mouse ? "mouse" : "touch");
        Harness h;
        QDispatcher::Initialize();
        scenes::AppSettings settings;
        settings.downloadURL = "http://127.0.0.1:1/booksData.json"; // nothing listens there
        settings.urlVideoWebPath = "http://127.0.0.1:1/";
        settings.publicProbeURL = "http://127.0.0.1:1/";
        settings.inputType = input;
        scenes::RegisterScreens(settings);
        h.Load("LanguageSelectionScreen");
        h.Step();
        AppManager::Instance()->CurrentBook = std::make_shared<BookItem>();
        const auto swipeRight = [&] {
            if (input == eInputType::Mouse) {
                h.Drag({100, 600}, {700, 620}, 3);
                return;
            }
            h.Feed().FingerDown(1, {100, 600});
            h.Step();
            h.Feed().FingerMove(1, {400, 610});
            h.Step();
            h.Feed().FingerMove(1, {700, 620});
            h.Step();
            h.Feed().FingerUp(1, {700, 620});
            h.Step();
        };
        const auto open = [&](int index) {
            h.Rt().LoadScreen(index);
            h.Step(2);
            return h.Rt().ActiveScreenIndex() == index;
        };
        std::vector<std::string> visited;
        for (int index = 1; index < h.Rt().ScreenCount(); ++index) {
            ASSERT_TRUE(open(index)) << index;
            const std::string screen = h.Rt().ActiveScreenName();
            visited.push_back(screen);
            h.KeyPress(eKey::Escape);
            h.Step();
            EXPECT_EQ(h.Rt().ActiveScreenName(), "LanguageSelectionScreen") << screen << ", back key";
            ASSERT_TRUE(open(index)) << index;
            swipeRight();
            h.Step();
            EXPECT_EQ(h.Rt().ActiveScreenName(), "LanguageSelectionScreen") << screen << ", right swipe";
        }
        EXPECT_EQ(visited, (std::vector<std::string>{"BookSelectionScene", "QRReaderScene", "QRTestScene"}));
    }
}

TEST_F(NavigationTest, LanguageScreenIgnoresBackKeyAndSwipes) {
    // Loading the language screen again would also leave its name active,
    // so what tells is that nothing of it was rebuilt.
    const Ref<AppNavigationManager> nav = Nav();
    const Ref<Node> canvas = h.Find("Canvas");
    ASSERT_TRUE(nav);
    h.KeyPress(eKey::Escape);
    SwipeRight();
    h.Step();
    EXPECT_EQ(Active(), "LanguageSelectionScreen");
    EXPECT_TRUE(nav) << "the screen was loaded again";
    EXPECT_TRUE(canvas) << "the screen was loaded again";
    EXPECT_EQ(Nav(), nav.Get());
}

TEST_F(NavigationTest, LeftSwipeDoesNothing) {
    Open("BookSelectionScene");
    h.Drag({900, 600}, {200, 600}, 3);
    EXPECT_EQ(Active(), "BookSelectionScene");
}

TEST_F(NavigationTest, StartApplicationOpensTheBookListAtTheEndOfTheSameFrame) {
    ASSERT_TRUE(LocalizationManager::Instance()->IsReady());
    Nav()->StartApplication();
    // The screen changes with the next frame's end: the request was made
    // between frames, so nothing happened yet.
    EXPECT_EQ(Active(), "LanguageSelectionScreen");
    h.Step();
    EXPECT_EQ(Active(), "BookSelectionScene");
    EXPECT_EQ(h.Rt().ActiveScreenIndex(), 1);
}

TEST_F(NavigationTest, SingletonsSurviveReloadsAndTheirCopiesRemoveThemselves) {
    auto* app = AppManager::Instance();
    auto* loc = LocalizationManager::Instance();
    auto* dl = DataDownloader::Instance();
    loc->SelectLanguage(3);
    Open("BookSelectionScene");
    Open("LanguageSelectionScreen");
    h.Step(); // the copies' nodes go at the end of the frame they were made
    EXPECT_EQ(AppManager::Instance(), app);
    EXPECT_EQ(LocalizationManager::Instance(), loc);
    EXPECT_EQ(DataDownloader::Instance(), dl);
    EXPECT_EQ(loc->CurrentLanguage(), Language::English);
    int appRoots = 0;
    for (auto& r : h.Rt().Roots())
        appRoots += r->Name() == "AppManager";
    EXPECT_EQ(appRoots, 1);
}

TEST_F(NavigationTest, ChosenCardBecomesTheCurrentBookAndStaysAcrossScreens) {
    Open("BookSelectionScene");
    auto record = std::make_shared<BookItem>();
    record->name.en = "The Fox";
    Node& card = h.Rt().CreateRoot("Card");
    auto& book = card.AddComponent<TestBook>();
    book.Show(record);
    Nav()->GoToQRReader(book);
    EXPECT_EQ(AppManager::Instance()->CurrentBook, record); // set before the load
    h.Step();
    EXPECT_EQ(Active(), "QRReaderScene");
    h.KeyPress(eKey::Escape);
    Open("BookSelectionScene");
    EXPECT_EQ(AppManager::Instance()->CurrentBook.get(), record.get());
}

TEST_F(NavigationTest, FrameRateCapAndCameraRequestAtCreation) {
    EXPECT_EQ(h.Rt().TargetFrameRate(), 60);
    EXPECT_GE(Permissions::RequestCount(kCameraPermission), 1);
    EXPECT_TRUE(Permissions::HasUserAuthorizedPermission(kCameraPermission));
}

// The start wait when neither singleton is ready yet: the first screen has
// no LocalizationManager, and the DataDownloader runs its start-up refresh
// (a catalogue copy is on the device; the probe fails at once, the copy is
// read, the icon step ends it).
TEST(NavigationWaitTest, BookListOpensOnlyOnceTheDownloaderIsReady) {
    Harness h({.clock = eClockMode::WallClock});
    std::ofstream(h.DataFolder() / "booksData.json") << "[]";
    h.AddScreen("LanguageSelectionScreen", [] {
        auto& rt = Runtime::Get();
        rt.CreateRoot("AppManager").AddComponent<AppManager>();
        auto& dl = rt.CreateRoot("DataDownloader").AddComponent<DataDownloader>();
        dl.downloadURL = "http://127.0.0.1:1/booksData.json"; // nothing listens there
        dl.publicProbeURL = "http://127.0.0.1:1/";
        rt.CreateRoot("Canvas");
        rt.CreateRoot("Navigation").AddComponent<AppNavigationManager>();
    });
    h.AddScreen("BookSelectionScene", [] { Runtime::Get().CreateRoot("Canvas"); });
    h.Load("LanguageSelectionScreen");
    ASSERT_EQ(LocalizationManager::Instance(), nullptr);
    ASSERT_FALSE(DataDownloader::Instance()->IsReady());
    Nav()->StartApplication();
    h.Step();
    EXPECT_EQ(h.Rt().ActiveScreenName(), "LanguageSelectionScreen");
    std::uint64_t readyAt = 0;
    ASSERT_TRUE(h.RunFor(
        [&] {
            if (!readyAt && DataDownloader::Instance()->IsReady())
                readyAt = h.Rt().FrameCount();
            return h.Rt().ActiveScreenName() == "BookSelectionScene";
        },
        10.0));
    ASSERT_NE(readyAt, 0u);
    // It opens in the frame the wait sees the flag: that frame or the next.
    EXPECT_LE(h.Rt().FrameCount(), readyAt + 1);
}

// The back key closes what is on top first, one thing per press: the newest
// box or question (as its first button: "cancel" where it asks, "ok" where
// that is all it offers, with that button's action), then an open dropdown
// list, and only then leaves the screen. On the language screen it closes
// the box or the list and never leaves.
TEST(NavigationBackKeyTest, BackKeyClosesBoxesAndTheDropdownBeforeTheScreen) {
    Harness h;
    QDispatcher::Initialize();
    scenes::AppSettings settings;
    settings.downloadURL = "http://127.0.0.1:1/booksData.json"; // nothing listens there
    settings.urlVideoWebPath = "http://127.0.0.1:1/";
    settings.publicProbeURL = "http://127.0.0.1:1/";
    scenes::RegisterScreens(settings);
    h.Load("LanguageSelectionScreen");
    h.Step();
    h.Rt().LoadScreen("BookSelectionScene");
    h.Step(2);
    ASSERT_EQ(h.Rt().ActiveScreenName(), "BookSelectionScene");
    auto* app = AppManager::Instance();
    const auto openBoxes = [&] {
        std::vector<MessageBox*> boxes;
        h.Find("Canvas")->GetComponentsInChildren(boxes);
        return std::count_if(boxes.begin(), boxes.end(),
                             [](MessageBox* b) { return !b->GetNode().IsDestroyPending(); });
    };
    const auto baseline = openBoxes();

    std::vector<std::string> ran;
    app->ShowMessageBox(
        "stop_download_text", "stop_download_message_text", "", [&] { ran.push_back("cancel"); },
        "cancel_btn_text", [&] { ran.push_back("confirm"); }, "confirm_btn_text");
    app->ShowMessageBox(
        "error_text", "qr_code_not_valid_text", "", [&] { ran.push_back("ok"); }, "ok");
    h.Step();
    ASSERT_EQ(openBoxes(), baseline + 2);

    h.KeyPress(eKey::Escape);
    EXPECT_EQ(h.Rt().ActiveScreenName(), "BookSelectionScene");
    EXPECT_EQ(openBoxes(), baseline + 1) << "the newest box only";
    EXPECT_EQ(ran, (std::vector<std::string>{"ok"}));
    h.KeyPress(eKey::Escape);
    EXPECT_EQ(h.Rt().ActiveScreenName(), "BookSelectionScene");
    EXPECT_EQ(openBoxes(), baseline);
    EXPECT_EQ(ran, (std::vector<std::string>{"ok", "cancel"})) << "the question answers as cancel";
    h.KeyPress(eKey::Escape);
    h.Step();
    EXPECT_EQ(h.Rt().ActiveScreenName(), "LanguageSelectionScreen");

    // The language screen: the open list closes, the screen stays.
    auto* dd = h.Find("LanguageDropdown")->GetComponent<Dropdown>();
    dd->Show();
    h.Step();
    ASSERT_TRUE(dd->IsOpen());
    const Ref<Node> canvas = h.Find("Canvas");
    h.KeyPress(eKey::Escape);
    h.Step();
    EXPECT_FALSE(dd->IsOpen());
    EXPECT_TRUE(canvas) << "the language screen was loaded again";
    EXPECT_EQ(h.Rt().ActiveScreenName(), "LanguageSelectionScreen");
}
