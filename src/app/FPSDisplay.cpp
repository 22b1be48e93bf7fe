/*
 * OnUpdate smooths the frame time, and OnGui formats the latest value and draws it as one
 * unwrapped line across the screen's width.
 */
#include "app/FPSDisplay.h"

#include "engine/core/Runtime.h"
#include "engine/ui/Gui.h"

#include <cmath>
#include <cstdio>

void FPSDisplay::OnUpdate() {
    // Moves a tenth of the way to the newest frame: from 0, steady frames of 0.02 s give 0.002,
    // then 0.0038.
    deltaTime += (engine::Time::UnscaledDeltaTime() - deltaTime) * 0.1f;
}

std::string FPSDisplay::Format(float dt) {
    const double msec = static_cast<double>(dt) * 1000.0;
    // A frame time of 0 gives infinity here, which the finite check below catches.
    const double fps = 1.0 / static_cast<double>(dt);
    char buf[64];
    // Rounded half away from zero, as the format "0.0" / "0." does.
    if (std::isfinite(fps))
        std::snprintf(buf, sizeof buf, "%.1f ms (%.0f fps)", std::round(msec * 10.0) / 10.0, std::round(fps));
    else
        std::snprintf(buf, sizeof buf, "%.1f ms (\xE2\x88\x9E fps)", std::round(msec * 10.0) / 10.0);
    return buf;
}

void FPSDisplay::OnGui(engine::Gui& gui) {
    const int w = engine::Screen::Width();
    const int h = engine::Screen::Height();
    // Two percent of the height in whole pixels: 1080 gives 21.
    const int s = h * 2 / 100;
    engine::TextStyle style;
    style.align = engine::eTextAlign::UpperLeft;
    style.size = static_cast<float>(s);
    style.color = {1.0f, 0.0f, 0.0f, 1.0f};
    style.wrap = false;
    gui.Label({0.0f, 0.0f, static_cast<float>(w), static_cast<float>(s)}, Format(deltaTime), style);
}
