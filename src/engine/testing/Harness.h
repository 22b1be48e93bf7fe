#pragma once
// Harness: the real runtime, headless, for tests. It owns a backend and a
// runtime, steps frames by hand, scripts pointer and key input, captures the
// log, and gives the app a temporary data folder (removed afterwards).
//
//   Harness h;                      // fixed step of 1/60 s, 1080 x 1920
//   h.AddScreen("Menu", [] { ... });
//   h.Load("Menu");
//   h.Click(*h.Find("StartButton"));
//   h.Step();
//   EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "..."));

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/render/headless/HeadlessBackend.h"
#include "engine/testing/TempFolder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace engine {

struct HarnessOptions {
    eClockMode clock = eClockMode::FixedStep;
    double fixedStep = 1.0 / 60.0;
    int width = 1080;
    int height = 1920;
    bool echoLog = false; // also print log lines to stderr
};

class Harness {
  public:
    explicit Harness(HarnessOptions options = {});
    ~Harness();

    Runtime& Rt() { return *m_runtime; }
    HeadlessBackend& Backend() { return m_backend; }
    LogCapture& Log() { return m_log; }
    const std::filesystem::path& DataFolder() const { return m_dataFolder.Path(); }

    void AddScreen(std::string name, std::function<void()> setup);
    void Load(const std::string& name) { m_runtime->LoadScreen(name); }

    void Step(int frames = 1);
    // Steps until `done` holds, at most `maxFrames` frames. Returns whether it held.
    bool StepUntil(const std::function<bool()>& done, int maxFrames);
    // Steps until `done` holds or `seconds` of wall time have passed.
    bool RunFor(const std::function<bool()>& done, double seconds);

    Node* Find(std::string_view name) const { return m_runtime->FindNode(name); }

    // Input in screen pixels, origin bottom left (as the platform reports it).
    InputFeed& Feed() { return m_runtime->Feed(); }
    void MouseDown(Vec2 screen);
    void MouseMove(Vec2 screen);
    void MouseUp(Vec2 screen);
    void KeyPress(eKey key); // down, a frame, up, a frame
    // Screen point at the centre of a UI node's current layout rectangle.
    Vec2 CenterOf(const Node& node) const;
    // Press and release over the node's centre, a frame each.
    void Click(const Node& node);
    void ClickAt(Vec2 screen);
    // A mouse drag from `from` to `to` in `steps` frames of movement.
    void Drag(Vec2 from, Vec2 to, int steps);

  private:
    HeadlessBackend m_backend;
    LogCapture m_log;
    std::unique_ptr<Runtime> m_runtime;
    TempFolder m_dataFolder;
};

} // namespace engine
