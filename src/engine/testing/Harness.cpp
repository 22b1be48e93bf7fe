/*
 * Drives a Runtime over a headless backend, frame by frame on the calling thread. Clicks, drags
 * and key presses feed an event and then step, so that a frame runs between press and release; the
 * bare mouse calls only feed, and the caller steps. Log echo, permissions and system overrides are
 * process-wide, so the destructor puts them back for the next harness.
 */
#include "engine/testing/Harness.h"

#include "engine/io/DataFolder.h"
#include "engine/sys/Permissions.h"
#include "engine/sys/SystemInfo.h"
#include "engine/ui/UiSystem.h"

#include <chrono>
#include <thread>

namespace engine {

Harness::Harness(HarnessOptions o) : m_backend(o.width, o.height) {
    Log::SetEchoToStderr(o.echoLog);
    m_runtime = std::make_unique<Runtime>(m_backend);
    m_runtime->SetClockMode(o.clock, o.fixedStep);
    engine::DataFolder::SetPath(m_dataFolder.Path());
    Permissions::Reset();
}

Harness::~Harness() {
    // Goes first, while the data folder still exists: by member order alone the folder would be
    // removed before the runtime.
    m_runtime.reset();
    SystemInfo::SetLanguageOverride(std::nullopt);
    SystemInfo::SetPlatformKindOverride(std::nullopt);
    Permissions::Reset();
    Log::SetEchoToStderr(true);
}

void Harness::AddScreen(std::string name, std::function<void()> setup) {
    m_runtime->AddScreen({std::move(name), std::move(setup)});
}

void Harness::Step(int frames) {
    for (int i = 0; i < frames; ++i)
        m_runtime->Frame();
}

// Tests before each frame, so a condition that already holds costs no frame, and once more after
// the last.
bool Harness::StepUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done())
            return true;
        m_runtime->Frame();
    }
    return done();
}

bool Harness::RunFor(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        m_runtime->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

void Harness::MouseDown(Vec2 p) {
    Feed().MouseButton(0, true, p);
}
void Harness::MouseMove(Vec2 p) {
    Feed().MouseMove(p);
}
void Harness::MouseUp(Vec2 p) {
    Feed().MouseButton(0, false, p);
}

void Harness::KeyPress(eKey key) {
    Feed().Key(key, true);
    Step();
    Feed().Key(key, false);
    Step();
}

Vec2 Harness::CenterOf(const Node& node) const {
    // Flips y, since screen y counts from the bottom. With scale 2 and height 1920, centre (100,
    // 50) becomes (200, 1820).
    const float s = m_runtime->Ui().CanvasScale();
    const Vec2 c = node.layoutRect.Center();
    return {c.x * s, static_cast<float>(m_backend.ScreenHeight()) - c.y * s};
}

void Harness::Click(const Node& node) {
    ClickAt(CenterOf(node));
}

void Harness::ClickAt(Vec2 p) {
    MouseMove(p);
    MouseDown(p);
    Step();
    MouseUp(p);
    Step();
}

void Harness::Drag(Vec2 from, Vec2 to, int steps) {
    MouseMove(from);
    MouseDown(from);
    Step();
    // Counts from 1 so that the last move lands on `to`: 4 steps from x 0 to 100 give 25, 50, 75,
    // 100.
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        MouseMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        Step();
    }
    MouseUp(to);
    Step();
}

} // namespace engine
