#pragma once
// Runtime: the frame loop and everything it owns: screens, root nodes,
// components in creation order, frame tasks, the frame clock, input, and the
// UI system. One exists at a time; Runtime::Get() reaches it.
//
// One frame, in this order:
//   1. clock (fixed for the whole frame)
//   2. input snapshot; frame services publish what their threads produced
//   3. pointer routing to widgets
//   4. before-first-frame steps
//   5. per-frame steps, in creation order
//   6. frame tasks whose wait is over, in start order
//   7. animators and layout
//   8. GUI steps
//   9. drawing
//  10. deferred destroys, then a requested screen load. This comes last so
//      that everything that ran this frame saw the objects it expected.
//
// Drawing shows a frame only when it differs from the one shown last (its
// commands, or the content of a texture it draws) or the backend asks.
// After each frame Run() waits. It runs the next frame at the cap when
// something is under way: input arrived, a component was created, started
// or destroyed, a screen loaded, a frame task ran or waits for the next
// frame, or something asked with RequestFrame (tweens, glides, spinners).
// Otherwise it is idle and sleeps until an input event, a wake from another
// thread (FrameWake: transfers, media, the thread pool) or the next due
// timer (a task's WaitForSeconds, RequestFrameAt). A frame that follows an
// idle wait steps by at most one cap period, however long the sleep was.
//
// The log says when a screen has loaded ("Screen loaded: NAME") and when a
// frame is shown after a change ("Frame drawn: NAME"): the first frame
// shown after a screen load, after input arrived, or after the screen stood
// still (no frame shown) for kStillSeconds. Frames shown in a run (a video,
// a glide) are not each announced. End-to-end tests wait for these lines.

#include "engine/core/Backend.h"
#include "engine/core/Badge.h"
#include "engine/core/FrameService.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/core/Task.h"
#include "engine/render/DrawList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Component;
class UiSystem;
class Gui;

enum class eClockMode { FixedStep, WallClock };

struct ScreenDef {
    std::string name;
    std::function<void()> setup; // builds the roots, adds components, sets fields
};

class Runtime {
  public:
    explicit Runtime(IBackend& backend);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static Runtime& Get();
    static bool Exists();

    // Screens, by build index in registration order.
    void AddScreen(ScreenDef def);
    // Both load at the end of the frame that asks (at once before the first frame).
    void LoadScreen(const std::string& name);
    void LoadScreen(int buildIndex);
    const std::string& ActiveScreenName() const { return m_activeScreen; }
    int ActiveScreenIndex() const { return m_activeIndex; }
    int ScreenCount() const { return static_cast<int>(m_screens.size()); }

    // Runs one frame, without waiting after it (tests step frames by hand).
    // Returns false once the backend asked to quit.
    bool Frame();
    // The program's loop: frames until quit, each followed by the wait it
    // allows (see the top of this file). A backend that runs its own loop
    // (IBackend::RunsOwnLoop) gets it instead, and Run() returns at once:
    // the runtime must then outlive the loop.
    void Run();
    void RequestQuit() { m_quit = true; }
    bool QuitRequested() const { return m_quit; }

    // Root nodes of the current screen and the kept nodes, in order.
    Node& CreateRoot(std::string name);
    const std::vector<std::unique_ptr<Node>>& Roots() const { return m_roots; }
    // First active node with this name, depth first over the roots.
    Node* FindNode(std::string_view name) const;

    // Components added while a build is open are created when the outermost
    // build closes; otherwise at once.
    void BeginBuild() { ++m_buildDepth; }
    void EndBuild();

    TaskScheduler& Tasks() { return m_tasks; }
    UiSystem& Ui() { return *m_ui; }
    IBackend& Backend() { return m_backend; }
    InputFeed& Feed() { return m_feed; }
    const InputState& InputSnapshot() const { return m_input; }
    const DrawList& LastFrame() const { return m_drawList; }

    void AddFrameService(IFrameService* service);
    void RemoveFrameService(IFrameService* service);

    // Frame clock.
    void SetClockMode(eClockMode mode, double fixedStep = 1.0 / 60.0);
    double Time() const { return m_time; }
    float DeltaTime() const { return m_deltaTime; }
    float RealDeltaTime() const { return m_realDeltaTime; }
    std::uint64_t FrameCount() const { return m_frameCount; }
    void SetTargetFrameRate(int fps) { m_targetFrameRate = fps; }
    int TargetFrameRate() const { return m_targetFrameRate; }

    // Something changes by itself in the next frame (a tween, a glide, a
    // turning spinner): run it at the cap. Asked again each frame while it
    // lasts; holds for the wait after the frame under way (or the next one,
    // when asked between frames).
    void RequestFrame() { m_frameRequested = true; }
    // A frame is wanted once the frame clock reaches `time` (a timer that
    // is not a frame task). Asked again each frame, like RequestFrame.
    void RequestFrameAt(double time);
    // Whether the last frame was shown (it differed, or the backend asked).
    bool LastFrameDrew() const { return m_lastFrameDrew; }
    // How long the screen must stand still before the next frame shown is
    // announced in the log.
    static constexpr double kStillSeconds = 0.2;
    std::uint64_t FramesDrawn() const { return m_framesDrawn; }
    // What the loop waits for after the last frame: the cap, or idle until
    // an event or the frame-clock time given (for tests; the backend gets
    // it on its own clock).
    bool LastWaitAtCap() const { return m_lastWaitAtCap; }
    std::optional<double> LastWaitUntil() const { return m_lastWaitUntil; }

    int ScreenWidth() const { return m_backend.ScreenWidth(); }
    int ScreenHeight() const { return m_backend.ScreenHeight(); }

    // The runtime's side of Node::AddComponent, Node::Destroy and
    // Component::Destroy: only they can make the badge.
    void RegisterComponent(Badge<Node>, Component& c);
    void QueueDestroy(Badge<Node>, Node& node);
    void QueueDestroy(Badge<Component>, Component& c);

  private:
    void RunScreenLoad();
    void FlushDestroys();
    void DestroyNow(Node& node);
    void DestroyComponentNow(Component& c);
    void RemoveNode(Node& node);
    void CreateComponent(Component& c);
    void PresentIfChanged();
    void PlanWait();

    IBackend& m_backend;
    std::unique_ptr<UiSystem> m_ui;
    TaskScheduler m_tasks;
    InputFeed m_feed;
    InputState m_input;
    DrawList m_drawList;
    DrawList m_shown;                           // the frame shown last
    std::vector<std::uint64_t> m_shownVersions; // its commands' texture versions then
    std::vector<IFrameService*> m_services;

    std::vector<ScreenDef> m_screens;
    std::optional<int> m_pendingScreen;
    std::string m_activeScreen;
    int m_activeIndex = -1;

    std::vector<std::unique_ptr<Node>> m_roots;
    std::vector<Ref<Component>> m_components; // creation order
    std::vector<Ref<Component>> m_pendingCreation;
    int m_buildDepth = 0;
    std::uint64_t m_nextCreationOrder = 1;
    std::vector<Ref<Node>> m_destroyNodes;
    std::vector<Ref<Component>> m_destroyComponents;

    eClockMode m_clockMode = eClockMode::WallClock;
    double m_fixedStep = 1.0 / 60.0;
    double m_startWall = 0.0;
    double m_lastWall = 0.0;
    double m_time = 0.0;
    float m_deltaTime = 0.0f;
    float m_realDeltaTime = 0.0f;
    std::uint64_t m_frameCount = 0;
    int m_targetFrameRate = 0;
    bool m_quit = false;
    bool m_inFrame = false;

    bool m_frameRequested = true;   // the first frame comes at once
    std::optional<double> m_wakeAt; // frame clock
    std::uint64_t m_tasksResumedBefore = 0;
    bool m_lastFrameDrew = false;
    std::uint64_t m_framesDrawn = 0;
    bool m_announceDraw = true;    // the next frame shown follows a screen load or input
    double m_lastShownTime = -1e9; // frame clock of the frame shown last
    bool m_lastWaitAtCap = true;
    std::optional<double> m_lastWaitUntil;
    FrameWait m_plannedWait;
    bool m_afterIdleWait = false; // Run() slept idle before this frame
};

// Static facades over the current runtime, as the app reads them.
class Time {
  public:
    // The frame clock: seconds since the app started, fixed during a frame.
    static double Now() { return Runtime::Get().Time(); }
    static float DeltaTime() { return Runtime::Get().DeltaTime(); }
    static float UnscaledDeltaTime() { return Runtime::Get().RealDeltaTime(); }
    static std::uint64_t FrameCount() { return Runtime::Get().FrameCount(); }
    static void SetTargetFrameRate(int fps) { Runtime::Get().SetTargetFrameRate(fps); }
};

class Screens {
  public:
    static void Load(const std::string& name) { Runtime::Get().LoadScreen(name); }
    static void Load(int buildIndex) { Runtime::Get().LoadScreen(buildIndex); }
    static const std::string& ActiveName() { return Runtime::Get().ActiveScreenName(); }
    static Node* Find(std::string_view name) { return Runtime::Get().FindNode(name); }
};

class Screen {
  public:
    static int Width() { return Runtime::Get().ScreenWidth(); }
    static int Height() { return Runtime::Get().ScreenHeight(); }
    // The window fills the screen (F11 on the desktop toggles it too).
    static bool FullScreen() { return Runtime::Get().Backend().IsFullScreen(); }
    static void SetFullScreen(bool on) { Runtime::Get().Backend().SetFullScreen(on); }
};

} // namespace engine
