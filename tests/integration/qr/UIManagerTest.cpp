/*
 * Opens the QR test screen afresh for each test and drives its UI manager through button clicks
 * and direct calls, then looks at the panels, the label and the camera feed. The fixture takes the
 * manager and the reader from the opened screen, so both pointers hold only while that screen
 * stays loaded. Delays are measured on the frame clock, which moves only when a test steps it.
 */
#include "QrTestSupport.h"

#include "engine/ui/Text.h"
#include "qr/UIManager.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace qrtest;

namespace {

class UIManagerTest : public ::testing::Test {
  protected:
    // The fixed step makes the measured restart delay the same on each run.
    UIManagerTest() : s(HarnessOptions{.clock = eClockMode::FixedStep}) {}
    void SetUp() override {
        ASSERT_TRUE(s.Open("QRTestScene"));
        ui = UIManager::Instance();
        ASSERT_NE(ui, nullptr);
        reader = s.Reader();
    }
    bool Shown(const char* name) { return h.Find(name) != nullptr; }
    std::string Label() { return ui->QRresultDisplayText->GetText(); }
    // The frame clock seconds from now until the feed plays again (-1: not within a second).
    double SecondsUntilPlaying() {
        const double start = h.Rt().Time();
        if (!h.StepUntil([&] { return reader->Feed()->IsPlaying(); }, 60))
            return -1.0;
        return h.Rt().Time() - start;
    }

    QrScreens s;
    // Refers into s, which must therefore be declared before it.
    Harness& h = s.h;
    UIManager* ui = nullptr;
    QRReader* reader = nullptr;
};

} // namespace

TEST_F(UIManagerTest, TheFirstInstanceRegistersAndALaterOneDestroysItsObject) {
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Info, "UIManager is being created"));
    Ref<Node> second(&Runtime::Get().CreateRoot("SecondUI"));
    second->AddComponent<UIManager>();
    // The message is logged for the duplicate too; its object is gone only after the next step.
    EXPECT_EQ(h.Log().Count(eLogLevel::Info, "UIManager is being created"), 2u);
    h.Step();
    EXPECT_FALSE(second);
    EXPECT_EQ(UIManager::Instance(), ui);
    // It does not survive a screen change; the next screen's own registers.
    h.Load("BookSelectionScene");
    h.Step();
    EXPECT_EQ(UIManager::Instance(), nullptr);
    ASSERT_TRUE(s.Open("QRTestScene"));
    EXPECT_NE(UIManager::Instance(), nullptr);
}

TEST_F(UIManagerTest, ReadShowsTheCameraPanelAndStartsReadingMenuStopsIt) {
    EXPECT_TRUE(Shown("MenuPanel"));
    EXPECT_FALSE(Shown("CameraPanel"));
    // The screen opens with the camera already playing, so it is stopped first; otherwise the
    // click would prove nothing.
    reader->StopReadingFromCamera();

    h.Click(*h.Find("ReadButton"));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Button pressed"));
    EXPECT_FALSE(Shown("MenuPanel"));
    EXPECT_TRUE(Shown("CameraPanel"));
    EXPECT_TRUE(reader->Feed()->IsPlaying());

    h.Click(*h.Find("MenuButton"));
    EXPECT_FALSE(reader->Feed()->IsPlaying());
    // The panels are left as they are.
    EXPECT_FALSE(Shown("MenuPanel"));
    EXPECT_TRUE(Shown("CameraPanel"));
    // Half a second, longer than the reset's delay, so a late restart would show.
    h.Step(30);
    EXPECT_FALSE(reader->Feed()->IsPlaying());
}

TEST_F(UIManagerTest, ResetShowsThePromptAndRestartsReadingAFifthOfASecondLater) {
    h.Click(*h.Find("ReadButton"));
    ui->SetQRResultText("fox_forest_01.mp4");
    h.Step();
    EXPECT_EQ(Label(), "fox_forest_01.mp4");
    h.Click(*h.Find("MenuButton"));
    ASSERT_FALSE(reader->Feed()->IsPlaying());

    ui->ResetQRResult(); // what the reset button does
    EXPECT_EQ(Label(), "Scan QR Code");
    EXPECT_FALSE(reader->Feed()->IsPlaying());
    const double waited = SecondsUntilPlaying();
    // 0.2 s is 12 frames of 1/60 s; one more frame is allowed, and 1e-9 absorbs rounding.
    EXPECT_GE(waited, 0.2 - 1e-9);
    EXPECT_LE(waited, 0.2 + 1.0 / 60.0 + 1e-9);

    // The same through the button itself.
    reader->StopReadingFromCamera();
    ui->SetQRResultText("x");
    h.Click(*h.Find("ResetButton"));
    EXPECT_EQ(Label(), "Scan QR Code");
    EXPECT_GT(SecondsUntilPlaying(), 0.0);
}

TEST_F(UIManagerTest, WithoutTheLabelSetTextAndResetDoNothing) {
    h.Click(*h.Find("ReadButton"));
    h.Click(*h.Find("MenuButton"));
    ASSERT_FALSE(reader->Feed()->IsPlaying());
    ui->QRresultDisplayText->GetNode().Destroy();
    h.Step();
    ASSERT_FALSE(ui->QRresultDisplayText);
    ui->SetQRResultText("ignored");
    ui->ResetQRResult();
    // A full second, five times the restart delay: without the label the reset does not schedule a
    // restart either.
    h.Step(60);
    EXPECT_FALSE(reader->Feed()->IsPlaying());
}
