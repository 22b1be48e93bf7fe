/*
 * Checks the frame rate label: how its smoothed frame time grows from zero under a fixed clock,
 * how the text is formatted, and where and how the label is drawn.
 */
#include "app/FPSDisplay.h"
#include "engine/core/Runtime.h"
#include "engine/testing/Harness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

TEST(FpsDisplayTest, AverageAfterNFramesOfConstantDuration) {
    const double d = 1.0 / 30.0;
    Harness h({.clock = eClockMode::FixedStep, .fixedStep = d, .width = 1080, .height = 1920});
    Ref<FPSDisplay> fps;
    h.AddScreen("S", [&] { fps = &h.Rt().CreateRoot("Fps").AddComponent<FPSDisplay>(); });
    h.Load("S");
    EXPECT_EQ(fps->deltaTime, 0.0f);
    for (int n : {1, 5, 22}) {
        while (h.Rt().FrameCount() < static_cast<std::uint64_t>(n))
            h.Step();
        // Each frame moves the average a tenth of the way to the real duration, so after n frames
        // the share 0.9^n is still missing. At n = 22 that is about 0.098, and the rate reads
        // about 33.3 instead of 30.
        EXPECT_NEAR(fps->deltaTime, d * (1.0 - std::pow(0.9, n)), 1e-6) << n;
    }
    // After 22 frames the shown rate is within 11 percent of the real one.
    EXPECT_LT(1.0 / fps->deltaTime, 30.0 * 1.11);
    EXPECT_GT(1.0 / fps->deltaTime, 30.0);
}

TEST(FpsDisplayTest, TextFormatAndLabelSize) {
    EXPECT_EQ(FPSDisplay::Format(1.0f / 60.0f), "16.7 ms (60 fps)");
    EXPECT_EQ(FPSDisplay::Format(0.1f), "100.0 ms (10 fps)");
    Harness h;
    h.AddScreen("S", [&] { h.Rt().CreateRoot("Fps").AddComponent<FPSDisplay>(); });
    h.Load("S");
    h.Step();
    const auto& cmds = h.Rt().LastFrame().commands;
    ASSERT_FALSE(cmds.empty());
    const auto& label = cmds.back();
    EXPECT_EQ(label.kind, DrawCommand::eKind::Text);
    // 38.4 is cut to 38.
    EXPECT_EQ(label.style.size, 38.0f); // 2 percent of 1920 pixels
    EXPECT_EQ(label.rect, (Rect{0, 0, 1080, 38}));
    EXPECT_EQ(label.style.color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(label.style.align, eTextAlign::UpperLeft);
}
