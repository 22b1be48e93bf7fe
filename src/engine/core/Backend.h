#pragma once
// Backend: what the frame loop needs of a platform. The SDL2 window and the
// headless test backend implement it.

#include "engine/core/Input.h"
#include "engine/render/DrawList.h"

namespace engine {

class IBackend {
  public:
    virtual ~IBackend() = default;
    // Moves pending platform events into the feed. Returns false when the
    // user asked to quit (window closed).
    virtual bool PollEvents(InputFeed& feed) = 0;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    virtual void Present(const DrawList& frame) = 0;
    // Seconds on a monotonic clock; the frame clock of wall-clock mode.
    virtual double Now() const = 0;
    // Called once a frame after Present: waits as long as the frame-rate
    // cap asks (0 = no cap).
    virtual void PaceFrame(int targetFrameRate) = 0;
    // A window that fills the screen, or back to its own size. Backends
    // without a window keep the flag only.
    virtual void SetFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }
    virtual bool IsFullScreen() const { return m_fullScreen; }

  private:
    bool m_fullScreen = false;
};

} // namespace engine
