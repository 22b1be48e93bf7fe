#pragma once
// WebBackend: the browser page's backend. The window is the page's canvas
// ("#canvas"), drawn by the desktop SdlBackend on SDL2's Emscripten driver
// (WebGL); this backend adds what a page needs:
//
// - Size: the canvas fills the page (its CSS size) and has one pixel per
//   device pixel (the device pixel ratio), following resizes and rotation;
//   the screen size the app sees is in those pixels.
// - The loop: the browser owns it (RunsOwnLoop). A frame runs from a
//   requestAnimationFrame callback; after it the backend asks for the next
//   one only when the runtime's plan says something moves. An idle page
//   asks for none: an input event, a wake from another thread (FrameWake,
//   through an SDL event) or the plan's timer (a page timer) asks again.
//   The cap (60 frames a second) holds on faster displays too.
// - Back: the browser's Back (a phone's back gesture) reads as the back key
//   (Escape), on every screen but the first one (build index 0), where it
//   leaves the page as a phone's back key leaves an app.
// - Video: a video's picture is the page's own video element (see
//   media/web/VideoPipeline.cpp). Where a frame draws such a video's texture,
//   the canvas (with an alpha channel) is made transparent, and the element
//   is shown under it at that box; the browser composites the picture, and
//   the app draws only when its controls change.
// - Drawing less: the canvas keeps its pixels between frames, and a
//   present redraws only the parts that changed. Where WebGL itself draws
//   on the CPU (SwiftShader and the like), the browser then also
//   composites the page on the CPU and reads the whole canvas back at
//   every frame it draws: there the canvas is left see-through (it still
//   takes the input) and the page shows a 2D canvas above it, into which
//   only the redrawn parts are copied.
// - Full screen: the whole page (the canvas and the video under it), by the
//   Fullscreen API. The browser grants it only close to a touch, click or
//   key; a request it refuses is made again at the next one. F11 toggles it
//   as on the desktop, and a double tap on a video's picture (a touch
//   screen's double click) does too, from inside the touch's own handler.
//   The page's size then follows, as on any resize.
//
// Main thread only, one at a time.

#include "engine/core/Backend.h"
#include "engine/core/Math.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

union SDL_Event;

namespace engine {

class SdlBackend;
class Texture;

class WebBackend final : public IBackend {
  public:
    // Null (with the reason logged) when the page has no WebGL.
    static std::unique_ptr<WebBackend> Create();
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    bool PollEvents(InputFeed& feed) override;
    int ScreenWidth() const override;
    int ScreenHeight() const override;
    void Present(const DrawList& frame) override;
    bool WantsPresent() const override;
    double Now() const override;
    void WaitForNextFrame(const FrameWait& wait) override;
    std::optional<float> TextHeight(const std::string& text, const TextStyle& style, float width) override;
    bool RunsOwnLoop() const override { return true; }
    void StartLoop(FrameStep frame) override;
    void SetFullScreen(bool fullScreen) override;
    bool IsFullScreen() const override;

    SdlBackend& Window() { return *m_sdl; }
    // Frames run so far, and the requestAnimationFrame callbacks that ran none (the cap).
    std::uint64_t FramesRun() const { return m_framesRun; }

  private:
    explicit WebBackend(std::unique_ptr<SdlBackend> sdl);
    // Main thread: makes sure a frame comes at the next display refresh.
    void RequestFrame();
    void RunFrame();
    static int OnAnimationFrame(double time, void* self);
    static void OnTimer(void* self);
    static void OnWakeOnMainThread(void* self);
    static int OnSdlEvent(void* self, SDL_Event* event);
    static int OnBack(void* self);
    static int FilterEvent(void* self, SDL_Event* event);
    // Shows the page's video and camera elements where `frame` draws their textures
    // (and hides those it does not draw), and makes those textures cut
    // through the canvas.
    void PlaceVideos(const DrawList& frame);
    // A finger down at (x, y), shares of the canvas: the second of a double
    // tap on a video's picture toggles full screen.
    void OnFingerDown(float x, float y);
    static constexpr double kDoubleTapSeconds = 0.4;

    std::unique_ptr<SdlBackend> m_sdl;
    FrameStep m_frame;
    bool m_frameAsked = false;
    long m_timer = 0; // the page timer of an idle wait, 0: none
    double m_lastFrameAt = -1.0;
    int m_targetFrameRate = 0;
    std::uint64_t m_framesRun = 0;
    std::vector<int> m_videosShown;  // element ids shown under the canvas
    std::vector<Rect> m_videoBoxes;  // their boxes (pixels, before any turn)
    std::vector<int> m_camerasShown; // camera previews shown under the canvas
    double m_lastVideoTapAt = -1.0;  // a first tap on a picture
    Vec2 m_lastVideoTap;
    std::map<const Texture*, std::weak_ptr<Texture>> m_holes; // textures drawn without blending
    bool m_showByCopy = false; // the page shows a copy of the canvas (see library_webpage.js)
};

} // namespace engine
