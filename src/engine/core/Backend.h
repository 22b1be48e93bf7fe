#pragma once
// Backend: what the frame loop needs of a platform. The SDL2 window and the
// headless test backend implement it.

#include "engine/core/Input.h"
#include "engine/render/DrawList.h"

#include <functional>
#include <optional>
#include <string>

namespace engine {

// What the loop waits for after a frame.
struct FrameWait {
    // Frames per second the app caps the loop at (0: no cap).
    int targetFrameRate = 0;
    // Something is moving (a tween, a glide, a task that waits for the next
    // frame): the next frame comes at the cap. Otherwise the loop is idle
    // and sleeps until an event, a wake (FrameWake) or `wakeAt`.
    bool nextFrameAtCap = true;
    // Backend clock (Now()) of the next due timer; none: no timer is due.
    std::optional<double> wakeAt;
};

class IBackend {
  public:
    virtual ~IBackend() = default;
    // Moves pending platform events into the feed. Returns false when the
    // user asked to quit (window closed).
    virtual bool PollEvents(InputFeed& feed) = 0;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    // Shows the frame. The runtime calls it only for a frame that differs
    // from the one shown last, or when WantsPresent() asks.
    virtual void Present(const DrawList& frame) = 0;
    // The platform needs the frame shown again although nothing in it
    // changed (the window was uncovered or resized, a screenshot was asked).
    virtual bool WantsPresent() const { return false; }
    // Seconds on a monotonic clock; the frame clock of wall-clock mode.
    virtual double Now() const = 0;
    // Called once a frame, at its end: waits as `wait` says. A busy loop
    // waits for the cap's next tick; an idle one until an event, a wake or
    // the timer, and never sooner than the cap allows.
    virtual void WaitForNextFrame(const FrameWait& wait) = 0;
    // A platform whose host owns the loop (a browser page calls back once
    // per display refresh, and a program there must never block) takes it
    // over: Runtime::Run() hands it `frame`, which runs one frame and
    // returns the wait it allows (none once the app quit), and returns at
    // once. The backend calls `frame` when that wait is over, instead of
    // waiting in WaitForNextFrame.
    using FrameStep = std::function<std::optional<FrameWait>()>;
    virtual bool RunsOwnLoop() const { return false; }
    virtual void StartLoop(FrameStep /*frame*/) {}
    // A window that fills the screen, or back to its own size. Backends
    // without a window keep the flag only.
    virtual void SetFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }
    virtual bool IsFullScreen() const { return m_fullScreen; }
    // The height in pixels `text` takes laid out whole (no line limit) in a
    // box `width` pixels wide, as the backend draws it with `style` (its
    // size in pixels); none where the backend draws no text.
    virtual std::optional<float> TextHeight(const std::string& text, const TextStyle& style, float width) {
        (void)text;
        (void)style;
        (void)width;
        return std::nullopt;
    }

  private:
    bool m_fullScreen = false;
};

} // namespace engine
