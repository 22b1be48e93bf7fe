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
// BC_SCREENSHOT_DIR is set, SIGUSR1 asks for one from outside: the next
// Present saves "$BC_SCREENSHOT_DIR/frame-<n>.png" (n: the frame's present
// count) and prints "screenshot <path>" on stdout.
//
// Main thread only, one backend at a time.

#include "engine/core/Backend.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace engine {

class SdlFontLibrary;
class SdlTextRenderer;
class SdlTextureCache;
class Texture;

enum class eWindowVisibility { Shown, Hidden };
enum class eRendererKind { Accelerated, Software }; // Accelerated falls back to Software
enum class eVsync { Off, On };

struct SdlBackendOptions {
    int width = 540;
    int height = 960;
    std::string title = "Book Companion";
    eWindowVisibility visibility = eWindowVisibility::Shown;
    eRendererKind renderer = eRendererKind::Accelerated;
    eVsync vsync = eVsync::Off; // PaceFrame caps the rate either way
    Color clearColor{0.0f, 0.0f, 0.0f, 1.0f};
};

class SdlBackend final : public IBackend {
  public:
    // Opens the window and renderer. Null (with the reason logged) when SDL
    // has no video device or the window cannot be made.
    static std::unique_ptr<SdlBackend> Create(const SdlBackendOptions& options = {});
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    bool PollEvents(InputFeed& feed) override;
    int ScreenWidth() const override { return m_width; }
    int ScreenHeight() const override { return m_height; }
    void Present(const DrawList& frame) override;
    double Now() const override;
    void PaceFrame(int targetFrameRate) override;
    // Fills the screen without changing its mode ("desktop" full screen).
    void SetFullScreen(bool fullScreen) override;
    bool IsFullScreen() const override;

    // Writes the last presented frame as a PNG file.
    bool SaveScreenshot(const std::string& pngPath);
    // The last presented frame, RGBA, rows top to bottom (empty on failure).
    Texture ReadFrame();

    std::uint64_t PresentCount() const { return m_presents; }
    std::string RendererName() const;
    SDL_Window* Window() const { return m_window; }
    SdlFontLibrary& Fonts() { return *m_fonts; }
    SdlTextRenderer& TextRenderer() { return *m_text; }
    SdlTextureCache& Textures() { return *m_textures; }

  private:
    SdlBackend(const SdlBackendOptions& options, SDL_Window* window, SDL_Renderer* renderer);
    void HandleEvent(const SDL_Event& e, InputFeed& feed);
    void UpdateSize();
    Vec2 FromWindowPoint(int x, int y) const;
    Vec2 FromTouch(float x, float y) const;
    int FingerSlot(std::int64_t touchId, std::int64_t fingerId, bool allocate);
    void Draw(const DrawList& frame);
    bool ReadPixels(Texture& out);
    void SaveRequestedScreenshot();

    SdlBackendOptions m_options;
    SDL_Window* m_window;
    SDL_Renderer* m_renderer;
    std::unique_ptr<SdlFontLibrary> m_fonts;
    std::unique_ptr<SdlTextureCache> m_textures;
    std::unique_ptr<SdlTextRenderer> m_text;
    DrawList m_lastFrame; // redrawn for a screenshot between frames
    int m_width = 0;
    int m_height = 0;
    std::map<std::pair<std::int64_t, std::int64_t>, int> m_fingers; // SDL touch and finger id -> ours
    std::uint64_t m_presents = 0;
    std::uint64_t m_startCounter = 0;
    double m_counterFrequency = 1.0;
    double m_nextFrame = -1.0;
    std::string m_screenshotDir; // empty: no SIGUSR1 screenshots
    bool m_ownsSignal = false;
    bool m_quit = false;
    bool m_software = false; // SDL's software renderer, which needs help with clipped copies
};

} // namespace engine
