// The app's dialogs in a real window: the message box with two buttons, the
// plain loading panel and the progress panel, drawn by the SDL backend over
// the language screen. Screenshots go to BC_ARTIFACTS_DIR for a look.

#include "support/SdlTestWindow.h"

#include "app/AppManager.h"
#include "app/LoadingPanel.h"
#include "engine/core/Runtime.h"
#include "engine/io/DataFolder.h"
#include "engine/sys/SystemInfo.h"
#include "engine/testing/TempFolder.h"
#include "engine/ui/Slider.h"
#include "qr/QDispatcher.h"
#include "scenes/AppSettings.h"

#include <filesystem>

using namespace engine;
using namespace engine::test;

namespace {

// "R G B" distance of a pixel from a colour.
int Distance(Rgba p, int r, int g, int b) {
    return std::abs(p.r - r) + std::abs(p.g - g) + std::abs(p.b - b);
}

} // namespace

TEST(DialogsLookTest, MessageBoxAndBothPanelsInAWindow) {
    auto backend = OpenOffscreenWindow({.width = 540, .height = 960, .renderer = eRendererKind::Software});
    ASSERT_TRUE(backend);
    const engine::TempFolder folder("bc-dialogs-look");
    const auto& data = folder.Path();
    DataFolder::SetPath(data);
    SystemInfo::SetLanguageOverride(eSystemLanguage::Russian);

    Runtime rt(*backend);
    QDispatcher::Initialize();
    scenes::AppSettings settings;
    scenes::RegisterScreens(settings);
    rt.LoadScreen(0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rt.Frame());
    AppManager* app = AppManager::Instance();
    ASSERT_NE(app, nullptr);
    const std::filesystem::path out = BC_ARTIFACTS_DIR;
    std::filesystem::create_directories(out);

    // The stop-download question: two buttons, the second in the main colour.
    app->ShowMessageBox(
        "stop_download_text", "stop_download_message_text", "", [] {}, "cancel_btn_text", [] {},
        "confirm_btn_text");
    for (int i = 0; i < 3; ++i)
        rt.Frame();
    Texture frame = backend->ReadFrame();
    ASSERT_TRUE(backend->SaveScreenshot((out / "dialog-message-box.png").string()));
    EXPECT_LT(Distance(PixelAt(frame, 270, 330), 255, 255, 255), 12) << "the box's card";
    EXPECT_LT(Distance(PixelAt(frame, 290, 575), 0xE0, 0x6C, 0x2B), 30) << "the confirm button";
    EXPECT_GT(Distance(PixelAt(frame, 20, 20), 0x1F, 0x6F, 0x78), 40) << "the screen beneath is dimmed";
    app->CloseMessageBox();

    // The plain loading panel.
    app->ShowLoadingPanel();
    for (int i = 0; i < 3; ++i)
        rt.Frame();
    frame = backend->ReadFrame();
    ASSERT_TRUE(backend->SaveScreenshot((out / "dialog-loading-panel.png").string()));
    EXPECT_LT(Distance(PixelAt(frame, 270, 580), 255, 255, 255), 12) << "the panel's card";
    app->CloseLoadingPanel(false);

    // The progress panel at a finished file: the bar at nine tenths.
    app->ShowLoadingPanelWithProgressBar(false);
    app->SetLoadingFileName("fox_forest_01.mp4", 2, 5);
    app->UpdateLoadingPanel(1.0f);
    for (int i = 0; i < 3; ++i)
        rt.Frame();
    frame = backend->ReadFrame();
    ASSERT_TRUE(backend->SaveScreenshot((out / "dialog-progress-panel.png").string()));
    ASSERT_TRUE(app->panel);
    const Rect bar = app->panel->slider->GetNode().layoutRect; // canvas pixels
    const int y = static_cast<int>((bar.y + bar.h / 2) / 2);
    const int filled = static_cast<int>((bar.x + bar.w * 0.85f) / 2);
    const int empty = static_cast<int>((bar.x + bar.w * 0.97f) / 2);
    EXPECT_LT(Distance(PixelAt(frame, filled, y), 0xE0, 0x6C, 0x2B), 40) << "the filled bar";
    EXPECT_NE(PixelAt(frame, filled, y), PixelAt(frame, empty, y)) << "the bar stops before its end";
    app->CloseLoadingPanel(false);
    SystemInfo::SetLanguageOverride(std::nullopt);
}
