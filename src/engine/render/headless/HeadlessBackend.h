#pragma once
// HeadlessBackend: a backend without a window, for tests. The screen size is
// whatever the test sets; nothing is shown and nothing paces the frames: the
// caller steps them (the runtime still works out what it would wait for).

#include "engine/core/Backend.h"

namespace engine {

class HeadlessBackend final : public IBackend {
  public:
    HeadlessBackend(int width = 1080, int height = 1920) : m_width(width), m_height(height) {}

    void SetScreenSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    void RequestQuit() { m_quit = true; }
    int PresentCount() const { return m_presents; }

    bool PollEvents(InputFeed&) override { return !m_quit; }
    int ScreenWidth() const override { return m_width; }
    int ScreenHeight() const override { return m_height; }
    void Present(const DrawList&) override { ++m_presents; }
    double Now() const override;
    void WaitForNextFrame(const FrameWait& wait) override { m_lastWait = wait; }
    const FrameWait& LastWait() const { return m_lastWait; }

  private:
    int m_width;
    int m_height;
    bool m_quit = false;
    int m_presents = 0;
    FrameWait m_lastWait;
};

} // namespace engine
