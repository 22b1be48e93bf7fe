#pragma once
// SdlBackend: the desktop backend. One resizable window with an SDL
// renderer; mouse, touch and key events go into the InputFeed; each frame's
// DrawList is drawn in order and shown.
//
// Input positions are renderer pixels with the origin at the bottom left
// (SDL's top-left window points are converted, also on high-density
// screens). Touches keep their own finger ids (0, 1, ... in touch-down
// order, reused once lifted); SDL's mouse events made up from touches, and
// touches made up from the mouse, are switched off. Android's back key reads
// as Escape. F11 toggles full screen; a mouse press says whether it is the
// second of a double click.
//
// Screenshots: SaveScreenshot writes the last presented frame as a PNG. When
// BC_SCREENSHOT_DIR is set, SIGUSR1 asks for one from outside: it wakes an
// idle loop, and the next Present saves "$BC_SCREENSHOT_DIR/frame-<n>.png"
// (n: the frame's present count) and prints "screenshot <path>" on stdout.
//
// Drawing less: on a renderer that can draw into a texture, the window's
// picture is kept in such a texture (SDL's software renderer keeps it in the
// window's own memory) and a present redraws only the part of it that
// changed since the last one (the boxes around the commands that changed,
// were added or went away, one box where they overlap), then shows the
// whole. (SDL's software
// renderer draws scaled copies through copies of their textures at the size
// shown, so that a part redrawn matches the rest to the pixel.) Where most
// of the window changed it draws the whole picture, and a run of such frames
// (a playing video) straight into the window; with eRedraw::Whole (or
// without such a renderer) every frame is drawn whole, straight into the
// window. With eRedraw::InPlace the window itself is the kept picture,
// as with SDL's software renderer.
//
// Waiting: a busy loop sleeps (a timed wait) until the cap's next tick; an
// idle one waits for SDL events (SDL_WaitEventTimeout), which a FrameWake
// from another thread or the screenshot signal posts, or for its timer.
//
// Main thread only (but WakeFromAnyThread), one backend at a time.

#include "engine/core/Backend.h"
#include "engine/core/FrameWake.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
union SDL_Event;

namespace engine {

class SdlFontLibrary;
class SdlTextRenderer;
class SdlTextureCache;
class Texture;

enum class eWindowVisibility { Shown, Hidden };
// Accelerated falls back to Software. Auto: Accelerated where OpenGL runs
// on a graphics card, Software where it would itself rasterise on the CPU
// (SDL's renderer blits into the window's shared memory for much less).
enum class eRendererKind { Accelerated, Software, Auto };
enum class eVsync { Off, On };
// Changed: only what changed, where the renderer can. InPlace: only what
// changed, straight into the window, which keeps its pixels from one
// present to the next (a page's canvas made with preserveDrawingBuffer).
enum class eRedraw { Changed, Whole, InPlace };

struct SdlBackendOptions {
    int width = 540;
    int height = 960;
    std::string title = "Book Companion";
    eWindowVisibility visibility = eWindowVisibility::Shown;
    eRendererKind renderer = eRendererKind::Accelerated;
    eVsync vsync = eVsync::Off; // WaitForNextFrame caps the rate either way
    eRedraw redraw = eRedraw::Changed;
    Color clearColor{0.0f, 0.0f, 0.0f, 1.0f};
};

class SdlBackend final : public IBackend, public IFrameWakeTarget {
  public:
    // Opens the window and renderer. Null (with the reason logged) when SDL
    // has no video device or the window cannot be made.
    static std::unique_ptr<SdlBackend> Create(const SdlBackendOptions& options = {});
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    bool PollEvents(InputFeed& feed) override;
    std::optional<float> TextHeight(const std::string& text, const TextStyle& style, float width) override;
    int ScreenWidth() const override { return m_width; }
    int ScreenHeight() const override { return m_height; }
    void Present(const DrawList& frame) override;
    bool WantsPresent() const override;
    double Now() const override;
    void WaitForNextFrame(const FrameWait& wait) override;
    void WakeFromAnyThread() override;
    // Fills the screen without changing its mode ("desktop" full screen).
    void SetFullScreen(bool fullScreen) override;
    bool IsFullScreen() const override;

    // Writes the last presented frame as a PNG file.
    bool SaveScreenshot(const std::string& pngPath);
    // The last presented frame, RGBA, rows top to bottom (empty on failure).
    Texture ReadFrame();

    std::uint64_t PresentCount() const { return m_presents; }
    // Presents that redrew only parts of the window, and the box around the
    // last parts redrawn (window pixels; the whole window after a full
    // redraw).
    std::uint64_t PartialPresents() const { return m_partialPresents; }
    Rect LastRedrawn() const { return m_lastRedrawn; }
    // The parts of the window the last present redrew (one box, the whole
    // window, after a full redraw; none when it drew nothing).
    const std::vector<Rect>& LastRedrawnParts() const { return m_lastParts; }
    // Whether this renderer redraws only what changed.
    bool RedrawsChangesOnly() const { return m_canRedrawChanges; }
    std::string RendererName() const;
    // What OpenGL names as its renderer (GL_RENDERER) when drawing through
    // it, else empty.
    std::string OpenGlRenderer() const;
    SDL_Window* Window() const { return m_window; }
    SdlFontLibrary& Fonts() { return *m_fonts; }
    SdlTextRenderer& TextRenderer() { return *m_text; }
    SdlTextureCache& Textures() { return *m_textures; }

  private:
    SdlBackend(const SdlBackendOptions& options, SDL_Window* window, SDL_Renderer* renderer);
    void HandleEvent(const SDL_Event& e, InputFeed& feed);
    void UpdateSize();
    // The window's size as the windowing system has it (X11); false where
    // only SDL's word is to be had.
    bool WindowSystemSize(int& w, int& h) const;
    // After a change of full screen: when the window did not get the size
    // SDL took for it, SDL is told the real one (and full screen ends).
    void CheckWindowSize();
    static constexpr double kWindowSizeCheckDelay = 0.5; // seconds for a window manager to answer
    Vec2 FromWindowPoint(int x, int y) const;
    Vec2 FromTouch(float x, float y) const;
    int FingerSlot(std::int64_t touchId, std::int64_t fingerId, bool allocate);
    struct PixelBox {
        int x = 0, y = 0, w = 0, h = 0;
        bool Empty() const { return w <= 0 || h <= 0; }
    };
    // Draws the frame into the current target: all of it, or (with `region`)
    // only what falls inside `region`, which it clears first.
    void Draw(const DrawList& frame, const PixelBox* region = nullptr);
    void DrawOne(const DrawCommand& c);
    // The window pixels a command may change (empty when it draws nothing).
    PixelBox Bounds(const DrawCommand& c);
    // SDL's software renderer: the texture `t` of `c` scaled to the size
    // of `to` (whole pixels, as that renderer takes them), kept while it is
    // shown; null where it is drawn at its own size or is too large to keep.
    // A clipped copy of it shows exactly the pixels an unclipped copy shows,
    // which SDL's clipped scaled copies do not.
    SDL_Texture* ScaledForSoftware(const DrawCommand& c, SDL_Texture* t, const SDL_Rect& to);
    void DropUnusedScaled();
    bool EnsureCanvas();
    void ShowCanvas();
    // Counts the present, saves an asked-for screenshot, and shows the back buffer.
    void ShowFrame(bool screenshot);
    bool ReadPixels(Texture& out);
    void SaveRequestedScreenshot();
    void StartScreenshotSignal();
    void StopScreenshotSignal();

    SdlBackendOptions m_options;
    SDL_Window* m_window;
    SDL_Renderer* m_renderer;
    std::unique_ptr<SdlFontLibrary> m_fonts;
    std::unique_ptr<SdlTextureCache> m_textures;
    std::unique_ptr<SdlTextRenderer> m_text;
    DrawList m_lastFrame;                      // redrawn for a screenshot between frames
    std::vector<std::uint64_t> m_lastVersions; // its texture versions when shown
    std::vector<PixelBox> m_lastBounds;        // what each of its commands covered
    int m_width = 0;
    int m_height = 0;
    std::optional<double> m_checkWindowSizeAt;                      // Now() after a full screen change
    std::map<std::pair<std::int64_t, std::int64_t>, int> m_fingers; // SDL touch and finger id -> ours
    std::uint64_t m_presents = 0;
    std::uint64_t m_partialPresents = 0;
    Rect m_lastRedrawn;
    std::vector<Rect> m_lastParts;
    double m_lastTick = -1.0; // the cap's tick the last frame started on
    std::uint32_t m_wakeEvent = 0;
    std::string m_screenshotDir; // empty: no SIGUSR1 screenshots
    bool m_ownsSignal = false;
    std::thread m_signalThread; // turns the signal into a wake
    std::atomic<bool> m_stopSignalThread{false};
    bool m_quit = false;
    bool m_software = false;     // SDL's software renderer, which needs help with clipped copies
    bool m_needsPresent = false; // uncovered, resized, or the renderer lost its targets
    bool m_canRedrawChanges = false;
    SDL_Texture* m_canvas = nullptr; // the window's picture, when redrawing changes only
    int m_canvasWidth = 0;
    int m_canvasHeight = 0;
    bool m_canvasValid = false; // holds m_lastFrame
    int m_largeStreak = 0;      // presents in a row that changed most of the window
    struct Scaled {
        std::weak_ptr<Texture> owner;
        SDL_Texture* source = nullptr; // the cache's texture it was made from
        SDL_Texture* scaled = nullptr;
        std::uint64_t version = 0; // of the owner's pixels
        int scaleMode = 0;
        std::uint64_t lastUsed = 0; // present count
    };
    std::map<std::tuple<const Texture*, int, int>, Scaled> m_scaled; // texture, width, height
};

} // namespace engine
