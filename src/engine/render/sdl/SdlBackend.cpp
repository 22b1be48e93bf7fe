#include "engine/render/sdl/SdlBackend.h"

#include "engine/core/Log.h"
#include "engine/render/FrameDiff.h"
#include "engine/render/Texture.h"
#include "engine/render/sdl/PngFile.h"
#include "engine/render/sdl/SdlFontLibrary.h"
#include "engine/render/sdl/SdlTextRenderer.h"
#include "engine/render/sdl/SdlTextureCache.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <semaphore.h>
#include <vector>

namespace engine {

namespace {

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER;

// Written by the signal handler and read by the frame loop, hence volatile sig_atomic_t, a type
// the standard lets a handler write.
volatile std::sig_atomic_t g_screenshotRequested = 0;
// What SIGUSR1 did before, put back by StopScreenshotSignal.
struct sigaction g_previousUsr1 {};
// Posted by the signal handler (sem_post is safe there), waited on by the
// thread that wakes the loop.
sem_t g_screenshotSignal;

// The flag is set before the post, so the loop that the post wakes finds it in WantsPresent and
// Present. Nothing else happens here: pushing an SDL event takes locks, which a signal handler
// must not do.
extern "C" void OnScreenshotSignal(int) {
    g_screenshotRequested = 1;
    sem_post(&g_screenshotSignal);
}

// A monotonic clock, so that setting the system time neither stretches nor cuts short a frame
// wait.
double MonotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A timed wait on the clock MonotonicSeconds reads.
void SleepUntil(double seconds) {
    if (seconds <= MonotonicSeconds())
        return;
    // 12.25 becomes 12 s and 250000000 ns; tv_nsec has to stay below a full second or the sleep is
    // refused.
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(std::floor(seconds));
    ts.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    if (ts.tv_nsec >= 1000000000L) {
        ++ts.tv_sec;
        ts.tv_nsec -= 1000000000L;
    }
    // The time is absolute, so going back to sleep after a signal does not push the end out.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Where most of the window changes, drawing it whole is cheaper than
// working out which commands touch the changed part.
constexpr double kWholeRedrawShare = 0.6;
// Frames in a row that change most of the window before drawing goes
// straight into the window (until a small change comes again).
constexpr int kDirectAfterLargeFrames = 3;
// Changed parts of the window redrawn each on its own.
constexpr std::size_t kMaxRedrawnParts = 4;

Uint8 Byte(float v) {
    return static_cast<Uint8>(std::lround(Clamp01(v) * 255.0f));
}

SDL_Color ToSdl(const Color& c) {
    return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)};
}

SDL_FRect ToSdl(const Rect& r) {
    return {r.x, r.y, r.w, r.h};
}

// The whole pixels a clip rectangle touches.
SDL_Rect ClipPixels(const Rect& r) {
    // x = 10.4 with w = 5.2 spans 10 to 16, so 6 pixels: edges move outward and no partly covered
    // pixel is lost.
    const int x0 = static_cast<int>(std::floor(r.x));
    const int y0 = static_cast<int>(std::floor(r.y));
    const int x1 = static_cast<int>(std::ceil(r.x + r.w));
    const int y1 = static_cast<int>(std::ceil(r.y + r.h));
    return {x0, y0, x1 - x0, y1 - y0};
}

// SDL's renderer has no rounded rectangle, so the shape is built from triangles of one colour and
// sent in a single call. It needs a positive width and height, which DrawOne checks.
void FillRoundRect(SDL_Renderer* renderer, const Rect& r, float radius, SDL_Color color) {
    // At most half the shorter side, or opposite corners would overlap: 100 by 20 with radius 30
    // is drawn with 10.
    radius = std::min({radius, r.w * 0.5f, r.h * 0.5f});
    if (radius < 0.5f) {
        SDL_SetRenderDrawColor(renderer, color.r, color.g, color.b, color.a);
        const SDL_FRect f = ToSdl(r);
        SDL_RenderFillRectF(renderer, &f);
        return;
    }
    // A fan around the centre through the four corner arcs.
    const int segments = std::clamp(static_cast<int>(std::ceil(radius / 3.0f)), 3, 16);
    struct Corner {
        float cx, cy, startDegrees;
    };
    // Angles grow clockwise on screen because y points down, so 180 to 270 degrees runs from the
    // left edge to the top. The order matters: a straight edge joins the end of each arc to the
    // start of the next, which makes the rim one closed loop.
    const Corner corners[4] = {
        {r.x + radius, r.y + radius, 180.0f},
        {r.x + r.w - radius, r.y + radius, 270.0f},
        {r.x + r.w - radius, r.y + r.h - radius, 0.0f},
        {r.x + radius, r.y + r.h - radius, 90.0f},
    };
    std::vector<SDL_Vertex> vertices;
    // Radius 10 gives 4 segments, so 5 points per corner, 20 on the rim and 21 with the centre.
    vertices.reserve(static_cast<std::size_t>(4 * (segments + 1) + 1));
    const SDL_FPoint centre{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    vertices.push_back({centre, color, {0, 0}});
    constexpr float kRadians = 3.14159265358979f / 180.0f;
    for (const Corner& c : corners) {
        for (int i = 0; i <= segments; ++i) {
            const float a =
                (c.startDegrees + 90.0f * static_cast<float>(i) / static_cast<float>(segments)) * kRadians;
            vertices.push_back({{c.cx + std::cos(a) * radius, c.cy + std::sin(a) * radius}, color, {0, 0}});
        }
    }
    const int rim = static_cast<int>(vertices.size()) - 1;
    std::vector<int> indices;
    indices.reserve(static_cast<std::size_t>(rim * 3));
    for (int i = 0; i < rim; ++i) {
        indices.push_back(0);
        indices.push_back(1 + i);
        // The modulo joins the last rim point to the first: with 20 points, i = 19 gives the
        // triangle 0, 20, 1.
        indices.push_back(1 + (i + 1) % rim);
    }
    SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
}

// SDL's software renderer clips a scaled copy by rounding the source to
// whole texels, so a visible part thinner than one texel (a magnified texture
// mostly cut away) vanishes. On such an axis, copy the texels under the
// visible part into it instead; other axes are left to the clip rectangle.
void CopyClippedInSoftware(SDL_Renderer* renderer, SDL_Texture* t, const Texture& texture, const Rect& dst,
                           const Rect& clip) {
    const float x0 = std::max(dst.x, clip.x);
    const float y0 = std::max(dst.y, clip.y);
    const float x1 = std::min(dst.x + dst.w, clip.x + clip.w);
    const float y1 = std::min(dst.y + dst.h, clip.y + clip.h);
    if (x1 <= x0 || y1 <= y0)
        return;
    SDL_Rect src{0, 0, texture.Width(), texture.Height()};
    SDL_FRect to = ToSdl(dst);
    const auto axis = [](float v0, float v1, float start, float length, int texels, int& srcStart,
                         int& srcLength, float& toStart, float& toLength) {
        const float scale = static_cast<float>(texels) / length;
        // At least one texel's worth is visible on this axis, so source and target stay whole and
        // the clip rectangle set by Draw cuts them.
        if ((v1 - v0) * scale >= 1.0f)
            return;
        // Take four texels over 400 pixels, of which 110 to 140 are visible: the scale is 0.01,
        // first is 1 and last is 2, so one texel fills those 30 pixels. The clamps keep at least
        // one texel and stay inside the texture when rounding lands on its edge.
        const int first = std::clamp(static_cast<int>(std::floor((v0 - start) * scale)), 0, texels - 1);
        const int last = std::clamp(static_cast<int>(std::ceil((v1 - start) * scale)), first + 1, texels);
        srcStart = first;
        srcLength = last - first;
        toStart = v0;
        toLength = v1 - v0;
    };
    axis(x0, x1, dst.x, dst.w, texture.Width(), src.x, src.w, to.x, to.w);
    axis(y0, y1, dst.y, dst.h, texture.Height(), src.y, src.h, to.y, to.h);
    SDL_RenderCopyF(renderer, t, &src, &to);
}

// The one colour a command paints its whole box with, if it does: a fill,
// or an unturned copy of a one-pixel texture.
std::optional<SDL_Color> SolidColor(const DrawCommand& c) {
    if (c.kind == DrawCommand::eKind::FillRect)
        return ToSdl(c.color);
    // A half turn leaves the covered box the same; another angle may uncover its corners.
    const bool copy = c.kind == DrawCommand::eKind::Texture ||
                      (c.kind == DrawCommand::eKind::Quad && std::fmod(c.rotationDegrees, 180.0f) == 0.0f);
    // The pixel count is checked apart from the size, as MutablePixels lets a caller change the
    // vector's length.
    if (!copy || !c.texture || c.texture->Width() != 1 || c.texture->Height() != 1 ||
        c.texture->Pixels().size() != 4)
        return std::nullopt;
    const auto& p = c.texture->Pixels();
    // The renderer modulates a texel by the tint; only where that comes out
    // exact (a full tint, or a texel of 0 or 255) is the colour known here.
    const SDL_Color tint = ToSdl(c.color);
    const Uint8 tints[4] = {tint.r, tint.g, tint.b, tint.a};
    Uint8 out[4];
    for (int i = 0; i < 4; ++i) {
        if (tints[i] != 255 && p[i] != 0 && p[i] != 255)
            return std::nullopt;
        // Texel 255 with tint 128 gives 128, and so does texel 128 with tint 255; 128 with 128 was
        // turned away above.
        out[i] = static_cast<Uint8>(p[i] * tints[i] / 255);
    }
    return SDL_Color{out[0], out[1], out[2], out[3]};
}

// The modulation stays on the SDL texture, which several commands can share, so it has to be set
// before each copy.
void SetTint(SDL_Texture* t, const Color& c) {
    SDL_SetTextureColorMod(t, Byte(c.r), Byte(c.g), Byte(c.b));
    SDL_SetTextureAlphaMod(t, Byte(c.a));
}

// Returns false and leaves `key` unset for a key without a mapping, so the caller has to test the
// result first.
bool MapKey(SDL_Keycode sym, eKey& key) {
    switch (sym) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        key = eKey::Escape;
        return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        key = eKey::Return;
        return true;
    case SDLK_SPACE:
        key = eKey::Space;
        return true;
    case SDLK_LEFT:
        key = eKey::Left;
        return true;
    case SDLK_RIGHT:
        key = eKey::Right;
        return true;
    case SDLK_UP:
        key = eKey::Up;
        return true;
    case SDLK_DOWN:
        key = eKey::Down;
        return true;
    default:
        if (sym >= SDLK_0 && sym <= SDLK_9) {
            key = DigitKey(sym - SDLK_0);
            return true;
        }
        // SDL numbers the keypad digits from 1 to 9 and puts 0 after them, so 0 needs its own case
        // below.
        if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) {
            key = DigitKey(sym - SDLK_KP_1 + 1);
            return true;
        }
        if (sym == SDLK_KP_0) {
            key = DigitKey(0);
            return true;
        }
        return false;
    }
}

// Why OpenGL on this window would rasterise on the CPU, told without
// starting it (loading the GL driver costs time and memory); empty when
// that cannot be told so cheaply.
std::string SoftwareGlBeforeStart(SDL_Window* window) {
    if (const char* v = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        v && *v && std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0)
        return "LIBGL_ALWAYS_SOFTWARE is set";
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        // A graphics card's OpenGL under X renders directly, which needs
        // the server's DRI3 or DRI2; without both (Xvfb, a remote display)
        // it can only be a software rasteriser or indirect rendering.
        int opcode = 0, event = 0, error = 0;
        Display* display = info.info.x11.display;
        if (!XQueryExtension(display, "DRI3", &opcode, &event, &error) &&
            !XQueryExtension(display, "DRI2", &opcode, &event, &error) &&
            !XQueryExtension(display, "NV-GLX", &opcode, &event, &error))
            return "the X server offers no direct rendering (no DRI3 or DRI2)";
    }
#else
    (void)window;
#endif
    return {};
}

// GL_RENDERER of an OpenGL renderer (its context is current once made), or
// empty.
std::string GlRendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return {};
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* raw = getString ? getString(kGlRenderer) : nullptr;
    return raw ? std::string(reinterpret_cast<const char*>(raw)) : std::string();
}

// The name of the software rasteriser an OpenGL renderer runs on, or empty
// (a graphics card, or no OpenGL).
std::string SoftwareGlRenderer(SDL_Renderer* renderer) {
    const std::string name = GlRendererName(renderer);
    for (const char* rasteriser : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR"})
        if (name.find(rasteriser) != std::string::npos)
            return name;
    return {};
}

// SDL counts the middle button before the right one, while the input feed gets right as 1 and
// middle as 2. HandleEvent drops a button that maps to -1.
int MapButton(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return -1;
    }
}

} // namespace

std::unique_ptr<SdlBackend> SdlBackend::Create(const SdlBackendOptions& options) {
    // Touches are reported as touches and the mouse as the mouse, never one
    // made up from the other; the phone's back key comes in as a key.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_InitSubSystem(kSubsystems) != 0) {
        Log::Error(std::string("window: SDL cannot start its video: ") + SDL_GetError());
        return nullptr;
    }
    if (std::string error; !SdlFontLibrary::Startup(error)) {
        Log::Error("window: SDL_ttf cannot start: " + error);
        SDL_QuitSubSystem(kSubsystems);
        return nullptr;
    }
    const int width = options.width > 0 ? options.width : SdlBackendOptions{}.width;
    const int height = options.height > 0 ? options.height : SdlBackendOptions{}.height;
    Uint32 windowFlags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    windowFlags |= options.visibility == eWindowVisibility::Hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, width, height, windowFlags);
    if (!window) {
        Log::Error(std::string("window: cannot open a window: ") + SDL_GetError());
        SdlFontLibrary::Shutdown();
        SDL_QuitSubSystem(kSubsystems);
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, 120, 160);

    const Uint32 vsync = options.vsync == eVsync::On ? SDL_RENDERER_PRESENTVSYNC : 0;
    SDL_Renderer* renderer = nullptr;
    bool accelerated = options.renderer != eRendererKind::Software;
    if (options.renderer == eRendererKind::Auto) {
        if (std::string why = SoftwareGlBeforeStart(window); !why.empty()) {
            Log::Info("window: drawing in software: " + why);
            accelerated = false;
        }
    }
    if (accelerated) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | vsync);
        if (!renderer) {
            Log::Info(std::string("window: no accelerated renderer (") + SDL_GetError() +
                      "); drawing in software");
        } else if (options.renderer == eRendererKind::Auto) {
            if (std::string gl = SoftwareGlRenderer(renderer); !gl.empty()) {
                Log::Info("window: drawing in software: OpenGL draws on the CPU (" + gl + ")");
                SDL_DestroyRenderer(renderer);
                renderer = nullptr;
            }
        }
    }
    if (!renderer) {
        // SDL would otherwise show the software renderer's picture through
        // a texture of an accelerated renderer (OpenGL) of its own: here it
        // goes to the window as it is (X11: shared memory).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | vsync);
    }
    if (!renderer) {
        Log::Error(std::string("window: cannot make a renderer: ") + SDL_GetError());
        SDL_DestroyWindow(window);
        SdlFontLibrary::Shutdown();
        SDL_QuitSubSystem(kSubsystems);
        return nullptr;
    }
    return std::unique_ptr<SdlBackend>(new SdlBackend(options, window, renderer));
}

SdlBackend::SdlBackend(const SdlBackendOptions& options, SDL_Window* window, SDL_Renderer* renderer)
    : m_options(options), m_window(window), m_renderer(renderer) {
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info{};
    const bool haveInfo = SDL_GetRendererInfo(m_renderer, &info) == 0;
    m_software = haveInfo && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    m_canRedrawChanges =
        options.redraw == eRedraw::InPlace ||
        (options.redraw == eRedraw::Changed && haveInfo && (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0);
    m_fonts = std::make_unique<SdlFontLibrary>();
    m_textures = std::make_unique<SdlTextureCache>(m_renderer);
    m_text = std::make_unique<SdlTextRenderer>(m_renderer, *m_fonts);
    UpdateSize();
    m_lastFrame.Clear(m_width, m_height);

    const Uint32 wake = SDL_RegisterEvents(1);
    m_wakeEvent = wake != static_cast<Uint32>(-1) ? wake : static_cast<Uint32>(SDL_USEREVENT);
    FrameWake::SetTarget(this);

    if (const char* dir = std::getenv("BC_SCREENSHOT_DIR"); dir && *dir) {
        m_screenshotDir = dir;
        StartScreenshotSignal();
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    Log::Info("window: " + std::to_string(m_width) + "x" + std::to_string(m_height) + " pixels, renderer " +
              RendererName() + (m_canRedrawChanges ? ", redrawing what changes" : "") + ", video driver " +
              (driver ? driver : "none"));
}

// The handler can do little more than post a semaphore, so a thread waits on it and turns a post
// into an SDL event, which ends an idle wait. Semaphore and thread exist before the handler is
// installed, because a signal may come at once.
void SdlBackend::StartScreenshotSignal() {
    if (sem_init(&g_screenshotSignal, 0, 0) != 0) {
        Log::Error(std::string("screenshot: no signal semaphore: ") + std::strerror(errno));
        return;
    }
    g_screenshotRequested = 0;
    m_stopSignalThread = false;
    m_signalThread = std::thread([this] {
        for (;;) {
            while (sem_wait(&g_screenshotSignal) != 0 && errno == EINTR) {
            }
            // Looked at after each wake, so the post made by StopScreenshotSignal ends the thread
            // instead of pushing an event.
            if (m_stopSignalThread.load())
                return;
            WakeFromAnyThread();
        }
    });
    struct sigaction action {};
    action.sa_handler = OnScreenshotSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes that the signal interrupts elsewhere in the program resume instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    m_ownsSignal = sigaction(SIGUSR1, &action, &g_previousUsr1) == 0;
}

// The old handler goes back first, so that no further signal posts to a semaphore about to be
// destroyed. One last post then wakes the thread to see the stop flag, and the join makes sure it
// no longer waits when the semaphore goes. If nothing was started, the thread is not joinable and
// nothing happens.
void SdlBackend::StopScreenshotSignal() {
    if (m_ownsSignal)
        sigaction(SIGUSR1, &g_previousUsr1, nullptr);
    m_ownsSignal = false;
    if (m_signalThread.joinable()) {
        m_stopSignalThread = true;
        sem_post(&g_screenshotSignal);
        m_signalThread.join();
        sem_destroy(&g_screenshotSignal);
    }
}

SdlBackend::~SdlBackend() {
    StopScreenshotSignal();
    FrameWake::SetTarget(nullptr);
    if (m_canvas)
        SDL_DestroyTexture(m_canvas);
    for (auto& [key, e] : m_scaled)
        SDL_DestroyTexture(e.scaled);
    m_text.reset();
    m_textures.reset();
    m_fonts.reset();
    SDL_DestroyRenderer(m_renderer);
    SDL_DestroyWindow(m_window);
    SdlFontLibrary::Shutdown();
    SDL_QuitSubSystem(kSubsystems);
}

void SdlBackend::SetFullScreen(bool fullScreen) {
    if (fullScreen == IsFullScreen())
        return;
    if (SDL_SetWindowFullscreen(m_window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warning(std::string("window: cannot change full screen: ") + SDL_GetError());
        return;
    }
    Log::Info(fullScreen ? "window: full screen" : "window: back to its own size");
    UpdateSize();
    // SDL takes the size it asked for as the window's at once; whether the
    // window manager (or none) gave it is seen a moment later.
    m_checkWindowSizeAt = Now() + kWindowSizeCheckDelay;
}

bool SdlBackend::WindowSystemSize(int& w, int& h) const {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(m_window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0) {
            w = attributes.width;
            h = attributes.height;
            return w > 0 && h > 0;
        }
    }
#else
    (void)w;
    (void)h;
#endif
    return false;
}

void SdlBackend::CheckWindowSize() {
    m_checkWindowSizeAt.reset();
    int realW = 0;
    int realH = 0;
    if (!WindowSystemSize(realW, realH))
        return; // only SDL's word: nothing to compare it with
    int sdlW = 0;
    int sdlH = 0;
    SDL_GetWindowSize(m_window, &sdlW, &sdlH);
    if (realW == sdlW && realH == sdlH)
        return;
    // Nothing made the window as large as the screen (no window manager, or
    // one that keeps its size): it is not full screen, and SDL is told the
    // size it really has, so that the layout and the drawing follow it.
    Log::Info("window: stays " + std::to_string(realW) + "x" + std::to_string(realH) +
              (IsFullScreen() ? " (full screen was not granted)" : ""));
    if (IsFullScreen())
        SDL_SetWindowFullscreen(m_window, 0);
    SDL_SetWindowSize(m_window, realW, realH);
    UpdateSize();
    m_needsPresent = true;
}

std::optional<float> SdlBackend::TextHeight(const std::string& text, const TextStyle& style, float width) {
    return m_text->WholeHeight(text, style, width);
}

bool SdlBackend::IsFullScreen() const {
    return (SDL_GetWindowFlags(m_window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

std::string SdlBackend::OpenGlRenderer() const {
    return GlRendererName(m_renderer);
}

std::string SdlBackend::RendererName() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(m_renderer, &info) != 0 || !info.name)
        return "unknown";
    return info.name;
}

// Keeps the former size when SDL fails or reports zero, so a window that for a moment has no area
// does not shrink the canvas to nothing.
void SdlBackend::UpdateSize() {
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &w, &h) == 0 && w > 0 && h > 0) {
        m_width = w;
        m_height = h;
    }
}

Vec2 SdlBackend::FromWindowPoint(int x, int y) const {
    int windowW = 0;
    int windowH = 0;
    SDL_GetWindowSize(m_window, &windowW, &windowH);
    // Window points and renderer pixels differ on high-density screens.
    const float sx = windowW > 0 ? static_cast<float>(m_width) / static_cast<float>(windowW) : 1.0f;
    const float sy = windowH > 0 ? static_cast<float>(m_height) / static_cast<float>(windowH) : 1.0f;
    // Input counts y from the bottom, so it is turned round here. With a 540 by 960 window and
    // 1080 by 1920 pixels, the point (100, 60) becomes (200, 1800).
    return {static_cast<float>(x) * sx, static_cast<float>(m_height) - static_cast<float>(y) * sy};
}

// On 1080 by 1920 pixels, (0.25, 0.1) becomes (270, 1728), with y counted from the bottom as for
// the mouse.
Vec2 SdlBackend::FromTouch(float x, float y) const {
    // SDL gives finger positions as fractions of the window.
    return {x * static_cast<float>(m_width), (1.0f - y) * static_cast<float>(m_height)};
}

// Gives each finger on the screen the lowest free number, so the input feed sees small ids instead
// of SDL's arbitrary ones. With 0 and 1 down, lifting 0 lets the next finger have 0 again. Moves
// and lifts pass allocate = false and get -1 for a finger that was not seen going down.
int SdlBackend::FingerSlot(std::int64_t touchId, std::int64_t fingerId, bool allocate) {
    const auto key = std::make_pair(touchId, fingerId);
    if (auto it = m_fingers.find(key); it != m_fingers.end())
        return it->second;
    if (!allocate)
        return -1;
    int id = 0;
    while (std::any_of(m_fingers.begin(), m_fingers.end(), [id](const auto& f) { return f.second == id; }))
        ++id;
    m_fingers.emplace(key, id);
    return id;
}

bool SdlBackend::PollEvents(InputFeed& feed) {
    if (m_checkWindowSizeAt && Now() >= *m_checkWindowSizeAt)
        CheckWindowSize();
    UpdateSize();
    // Everything queued, taken with SDL_PeepEvents: SDL_PollEvent stops at
    // the poll marker that an event wait leaves queued, which would hold
    // the events behind it over to another frame.
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (e.type == SDL_QUIT)
            m_quit = true;
        else
            HandleEvent(e, feed);
    }
    return !m_quit;
}

void SdlBackend::HandleEvent(const SDL_Event& e, InputFeed& feed) {
    switch (e.type) {
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED ||
            e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
            UpdateSize();
            m_needsPresent = true;
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                   e.window.event == SDL_WINDOWEVENT_RESTORED) {
            m_needsPresent = true; // the window shows what it was last given again
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
        m_canvasValid = false;
        m_needsPresent = true;
        break;
    case SDL_RENDER_DEVICE_RESET:
        // The renderer lost every texture: upload again on next use.
        m_textures->Clear();
        m_text->Clear();
        for (auto& [key, e] : m_scaled)
            SDL_DestroyTexture(e.scaled);
        m_scaled.clear();
        if (m_canvas)
            SDL_DestroyTexture(m_canvas);
        m_canvas = nullptr;
        m_canvasValid = false;
        m_needsPresent = true;
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID)
            feed.MouseMove(FromWindowPoint(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID)
            break;
        const int button = MapButton(e.button.button);
        if (button >= 0)
            feed.MouseButton(button, e.type == SDL_MOUSEBUTTONDOWN, FromWindowPoint(e.button.x, e.button.y),
                             e.button.clicks);
        break;
    }
    case SDL_FINGERDOWN:
        feed.FingerDown(FingerSlot(e.tfinger.touchId, e.tfinger.fingerId, true),
                        FromTouch(e.tfinger.x, e.tfinger.y));
        break;
    case SDL_FINGERMOTION:
        if (int id = FingerSlot(e.tfinger.touchId, e.tfinger.fingerId, false); id >= 0)
            feed.FingerMove(id, FromTouch(e.tfinger.x, e.tfinger.y));
        break;
    case SDL_FINGERUP:
        if (int id = FingerSlot(e.tfinger.touchId, e.tfinger.fingerId, false); id >= 0) {
            feed.FingerUp(id, FromTouch(e.tfinger.x, e.tfinger.y));
            m_fingers.erase(std::make_pair(e.tfinger.touchId, e.tfinger.fingerId));
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (e.type == SDL_KEYDOWN && e.key.repeat == 0 && e.key.keysym.sym == SDLK_F11) {
            SetFullScreen(!IsFullScreen());
            break;
        }
        eKey key;
        if (e.key.repeat == 0 && MapKey(e.key.keysym.sym, key))
            feed.Key(key, e.type == SDL_KEYDOWN);
        break;
    }
    default:
        break;
    }
}

void SdlBackend::DrawOne(const DrawCommand& c) {
    switch (c.kind) {
    case DrawCommand::eKind::FillRect: {
        const SDL_Color col = ToSdl(c.color);
        if (col.a == 0 || c.rect.w <= 0 || c.rect.h <= 0)
            break;
        SDL_SetRenderDrawColor(m_renderer, col.r, col.g, col.b, col.a);
        const SDL_FRect r = ToSdl(c.rect);
        SDL_RenderFillRectF(m_renderer, &r);
        break;
    }
    case DrawCommand::eKind::RoundRect: {
        const SDL_Color col = ToSdl(c.color);
        if (col.a == 0 || c.rect.w <= 0 || c.rect.h <= 0)
            break;
        FillRoundRect(m_renderer, c.rect, c.radius, col);
        break;
    }
    case DrawCommand::eKind::Texture:
    case DrawCommand::eKind::Quad: {
        if (c.color.a <= 0.0f || c.rect.w <= 0 || c.rect.h <= 0)
            break;
        SDL_Texture* t = m_textures->Get(c.texture);
        if (!t)
            break;
        SetTint(t, c.color);
        const SDL_FRect r = ToSdl(c.rect);
        const bool straight = c.kind == DrawCommand::eKind::Texture ||
                              (std::fmod(c.rotationDegrees, 360.0f) == 0.0f && !c.flipX && !c.flipY);
        if (m_software && straight) {
            // The whole pixels SDL's software renderer takes the box as.
            const SDL_Rect to{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w),
                              static_cast<int>(r.h)};
            // A video frame scaled here could have come at this size.
            if (c.texture->Format() == ePixelFormat::I420)
                c.texture->SetWantedSize(to.w, to.h);
            SDL_Texture* scaled = ScaledForSoftware(c, t, to);
            // A video frame is opaque: unfaded, it is copied, not blended.
            const bool opaque = c.texture->Format() == ePixelFormat::I420 && Byte(c.color.a) == 255;
            SDL_SetTextureBlendMode(scaled ? scaled : t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            if (scaled) {
                SetTint(scaled, c.color);
                SDL_RenderCopy(m_renderer, scaled, nullptr, &to);
                break;
            }
        }
        if (c.kind == DrawCommand::eKind::Texture) {
            // Too large to keep scaled: the clip is then the command's (a
            // part redrawn may round such a copy's edge differently).
            if (m_software && c.clipped) {
                CopyClippedInSoftware(m_renderer, t, *c.texture, c.rect, c.clip);
            } else {
                SDL_RenderCopyF(m_renderer, t, nullptr, &r);
            }
        } else {
            int flip = SDL_FLIP_NONE;
            if (c.flipX)
                flip |= SDL_FLIP_HORIZONTAL;
            if (c.flipY)
                flip |= SDL_FLIP_VERTICAL;
            // Our quads turn counterclockwise as seen; SDL turns clockwise.
            SDL_RenderCopyExF(m_renderer, t, nullptr, &r, -static_cast<double>(c.rotationDegrees), nullptr,
                              static_cast<SDL_RendererFlip>(flip));
        }
        break;
    }
    case DrawCommand::eKind::Text: {
        TextStyle style = c.style;
        style.color = c.color;
        m_text->Draw(c.rect, c.text, style);
        break;
    }
    }
}

// Draws onto the current render target, which the caller has to choose first, either whole or only
// inside `region`. In a region the unchanged commands are painted again too, in their order,
// because they may lie under or over the changed ones.
void SdlBackend::Draw(const DrawList& frame, const PixelBox* region) {
    SDL_Rect area =
        region ? SDL_Rect{region->x, region->y, region->w, region->h} : SDL_Rect{0, 0, m_width, m_height};
    // What an opaque solid colour over the whole area hides is not drawn:
    // the area starts as that colour (a full-screen backdrop costs a clear,
    // not a pass).
    SDL_Color clear = ToSdl(m_options.clearColor);
    std::size_t first = 0;
    const auto covers = [&area](const Rect& r) {
        return r.x <= static_cast<float>(area.x) && r.y <= static_cast<float>(area.y) &&
               r.x + r.w >= static_cast<float>(area.x + area.w) &&
               r.y + r.h >= static_cast<float>(area.y + area.h);
    };
    // Searched from the top down, so the uppermost cover is found and as many commands as possible
    // are skipped. With commands 0 to 4, where 3 is an opaque fill over the area, the area starts
    // in that colour and only 4 is drawn.
    for (std::size_t i = frame.commands.size(); i-- > 0;) {
        const DrawCommand& c = frame.commands[i];
        std::optional<SDL_Color> solid = SolidColor(c);
        if (solid && solid->a == 255 && covers(c.rect) && (!c.clipped || covers(c.clip))) {
            clear = *solid;
            first = i + 1;
            break;
        }
    }
    // A clip left in place would hold back the SDL_RenderFillRect below.
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_SetRenderDrawColor(m_renderer, clear.r, clear.g, clear.b, clear.a);
    if (region) {
        // The part is cleared to exactly the clear colour, alpha and all.
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(m_renderer, &area);
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    } else {
        SDL_RenderClear(m_renderer);
    }

    // These two mirror the renderer's clip state, so neighbouring commands with the same clip cost
    // one call.
    bool clipOn = false;
    SDL_Rect clip{};
    for (std::size_t i = first; i < frame.commands.size(); ++i) {
        const DrawCommand& c = frame.commands[i];
        std::optional<SDL_Rect> want;
        if (c.clipped)
            want = ClipPixels(c.clip);
        if (region) {
            SDL_Rect inside{};
            // A command without a clip counts as covering the whole area, so in a region each
            // drawn command ends up clipped.
            if (!SDL_IntersectRect(want ? &*want : &area, &area, &inside))
                continue; // nothing of it is in the part redrawn
            want = inside;
        }
        if (want) {
            if (want->w <= 0 || want->h <= 0)
                continue; // nothing of it can show
            if (!clipOn || !SDL_RectEquals(&*want, &clip)) {
                clip = *want;
                SDL_RenderSetClipRect(m_renderer, &clip);
                clipOn = true;
            }
        } else if (clipOn) {
            SDL_RenderSetClipRect(m_renderer, nullptr);
            clipOn = false;
        }
        DrawOne(c);
    }
    if (clipOn)
        SDL_RenderSetClipRect(m_renderer, nullptr);
}

SdlBackend::PixelBox SdlBackend::Bounds(const DrawCommand& c) {
    // (A text is laid out at least a pixel wide, whatever its box.)
    if (c.color.a <= 0.0f || (c.kind != DrawCommand::eKind::Text && (c.rect.w <= 0 || c.rect.h <= 0)))
        return {};
    float x0 = c.rect.x, y0 = c.rect.y, x1 = c.rect.x + c.rect.w, y1 = c.rect.y + c.rect.h;
    if (c.kind == DrawCommand::eKind::Quad && c.rotationDegrees != 0.0f) {
        const double a = static_cast<double>(c.rotationDegrees) * 3.14159265358979 / 180.0;
        const float cx = c.rect.x + c.rect.w * 0.5f;
        const float cy = c.rect.y + c.rect.h * 0.5f;
        const float hw = 0.5f * (std::fabs(c.rect.w * static_cast<float>(std::cos(a))) +
                                 std::fabs(c.rect.h * static_cast<float>(std::sin(a))));
        const float hh = 0.5f * (std::fabs(c.rect.w * static_cast<float>(std::sin(a))) +
                                 std::fabs(c.rect.h * static_cast<float>(std::cos(a))));
        x0 = cx - hw, x1 = cx + hw, y0 = cy - hh, y1 = cy + hh;
    } else if (c.kind == DrawCommand::eKind::Text) {
        TextStyle style = c.style;
        style.color = c.color;
        SDL_Rect t{};
        if (!m_text->Extent(c.rect, c.text, style, t))
            return {};
        x0 = static_cast<float>(t.x), y0 = static_cast<float>(t.y);
        x1 = static_cast<float>(t.x + t.w), y1 = static_cast<float>(t.y + t.h);
    }
    // A pixel of margin for edges that filtering or rounding moves.
    SDL_Rect box{static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1, 0, 0};
    box.w = static_cast<int>(std::ceil(x1)) + 1 - box.x;
    box.h = static_cast<int>(std::ceil(y1)) + 1 - box.y;
    if (c.clipped) {
        const SDL_Rect clip = ClipPixels(c.clip);
        SDL_Rect inside{};
        if (!SDL_IntersectRect(&box, &clip, &inside))
            return {};
        box = inside;
    }
    const SDL_Rect screen{0, 0, m_width, m_height};
    SDL_Rect onScreen{};
    if (!SDL_IntersectRect(&box, &screen, &onScreen))
        return {};
    return {onScreen.x, onScreen.y, onScreen.w, onScreen.h};
}

SDL_Texture* SdlBackend::ScaledForSoftware(const DrawCommand& c, SDL_Texture* t, const SDL_Rect& to) {
    int tw = 0;
    int th = 0;
    if (SDL_QueryTexture(t, nullptr, nullptr, &tw, &th) != 0 || to.w <= 0 || to.h <= 0 ||
        (to.w == tw && to.h == th))
        return nullptr; // drawn at its own size: clipping such a copy is exact
    // A copy magnified far beyond the window is left to SDL.
    if (static_cast<double>(to.w) * to.h > 2.0 * m_width * m_height)
        return nullptr;
    SDL_ScaleMode mode = SDL_ScaleModeLinear;
    SDL_GetTextureScaleMode(t, &mode);
    const auto key = std::make_tuple(c.texture.get(), to.w, to.h);
    auto found = m_scaled.find(key);
    if (found != m_scaled.end() && found->second.owner.lock() != c.texture) {
        SDL_DestroyTexture(found->second.scaled);
        m_scaled.erase(found);
        found = m_scaled.end();
    }
    if (found == m_scaled.end()) {
        // This texture's other sizes that this present does not show go (a
        // size that changes frame by frame keeps no trail of copies).
        for (auto it = m_scaled.lower_bound(std::make_tuple(c.texture.get(), std::numeric_limits<int>::min(),
                                                            std::numeric_limits<int>::min()));
             it != m_scaled.end() && std::get<0>(it->first) == c.texture.get();) {
            if (it->second.lastUsed < m_presents) {
                SDL_DestroyTexture(it->second.scaled);
                it = m_scaled.erase(it);
            } else {
                ++it;
            }
        }
        SDL_Texture* scaled =
            SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, to.w, to.h);
        if (!scaled)
            return nullptr;
        SDL_SetTextureBlendMode(scaled, SDL_BLENDMODE_BLEND);
        found = m_scaled.emplace(key, Scaled{.owner = c.texture, .scaled = scaled}).first;
    }
    Scaled& e = found->second;
    e.lastUsed = m_presents;
    if (e.source == t && e.version == c.texture->Version() && e.scaleMode == static_cast<int>(mode))
        return e.scaled;
    e.source = t;
    e.version = c.texture->Version();
    e.scaleMode = static_cast<int>(mode);
    // Scaled whole and untinted into the kept copy; the target and clip in
    // use are put back.
    SDL_Texture* target = SDL_GetRenderTarget(m_renderer);
    SDL_Rect clip{};
    const bool clipped = SDL_RenderIsClipEnabled(m_renderer) == SDL_TRUE;
    if (clipped)
        SDL_RenderGetClipRect(m_renderer, &clip);
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_GetTextureColorMod(t, &r, &g, &b);
    SDL_GetTextureAlphaMod(t, &a);
    SDL_SetRenderTarget(m_renderer, e.scaled);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    SDL_RenderCopy(m_renderer, t, nullptr, nullptr);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(t, r, g, b);
    SDL_SetTextureAlphaMod(t, a);
    SDL_SetRenderTarget(m_renderer, target);
    SDL_RenderSetClipRect(m_renderer, clipped ? &clip : nullptr);
    return e.scaled;
}

void SdlBackend::DropUnusedScaled() {
    // Kept while shown: a part redrawn draws few of them, so those not
    // drawn for a while (or whose texture is gone) go.
    constexpr std::uint64_t kKeepPresents = 120;
    for (auto it = m_scaled.begin(); it != m_scaled.end();) {
        if (it->second.owner.expired() || it->second.lastUsed + kKeepPresents < m_presents) {
            SDL_DestroyTexture(it->second.scaled);
            it = m_scaled.erase(it);
        } else {
            ++it;
        }
    }
}

// Makes the canvas match the window's size in pixels. A new one has undefined content, so
// m_canvasValid is cleared and Present draws it whole.
bool SdlBackend::EnsureCanvas() {
    if (m_canvas && (m_canvasWidth != m_width || m_canvasHeight != m_height)) {
        SDL_DestroyTexture(m_canvas);
        m_canvas = nullptr;
    }
    if (!m_canvas) {
        m_canvasValid = false;
        m_canvas = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, m_width,
                                     m_height);
        if (!m_canvas) {
            // Without it every present redraws the whole window.
            Log::Warning(std::string("window: cannot keep the picture for partial redraws: ") +
                         SDL_GetError());
            // The present under way goes on to draw straight into the window, and later ones take
            // the short path at the top of Present.
            m_canRedrawChanges = false;
            return false;
        }
        // The copy has to replace the window's pixels; with blending, translucent parts would mix
        // with whatever the back buffer holds.
        SDL_SetTextureBlendMode(m_canvas, SDL_BLENDMODE_NONE);
        m_canvasWidth = m_width;
        m_canvasHeight = m_height;
    }
    return true;
}

// Copies the whole canvas even after a partial redraw, because the back buffer is undefined after
// each SDL_RenderPresent. The window is left as the render target, which ShowFrame needs for
// reading and presenting.
void SdlBackend::ShowCanvas() {
    SDL_SetRenderTarget(m_renderer, nullptr);
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_RenderCopy(m_renderer, m_canvas, nullptr, nullptr);
}

void SdlBackend::Present(const DrawList& frame) {
    const bool screenshot = g_screenshotRequested && !m_screenshotDir.empty();
    if (!m_canRedrawChanges) {
        Draw(frame);
        m_lastRedrawn = {0, 0, static_cast<float>(m_width), static_cast<float>(m_height)};
        m_lastParts.assign(1, m_lastRedrawn);
        m_lastFrame = frame;
        m_needsPresent = false;
        ShowFrame(screenshot);
        return;
    }
    m_lastParts.clear();
    const FrameDiff diff = DiffFrames(m_lastFrame, m_lastVersions, frame);
    std::vector<PixelBox> bounds(frame.commands.size());
    // The changed parts: boxes that do not overlap (a video and its seek
    // bar apart are two small parts, not one large one).
    std::vector<SDL_Rect> parts;
    const auto include = [&](const PixelBox& b) {
        if (b.Empty())
            return;
        SDL_Rect r{b.x, b.y, b.w, b.h};
        for (std::size_t i = 0; i < parts.size();) {
            if (SDL_HasIntersection(&parts[i], &r)) {
                SDL_UnionRect(&parts[i], &r, &r);
                parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(i));
                i = 0; // the grown box may now meet one passed over
            } else {
                ++i;
            }
        }
        parts.push_back(r);
    };
    for (std::size_t i : diff.removed)
        if (i < m_lastBounds.size())
            include(m_lastBounds[i]);
    for (std::size_t i = 0; i < frame.commands.size(); ++i) {
        const std::size_t old = diff.matchedOld[i];
        if (old != FrameDiff::kNone && old < m_lastBounds.size()) {
            bounds[i] = m_lastBounds[old];
        } else {
            bounds[i] = Bounds(frame.commands[i]);
            include(bounds[i]);
        }
    }
    // Past a few parts, one box around them all.
    if (parts.size() > kMaxRedrawnParts) {
        for (std::size_t i = 1; i < parts.size(); ++i)
            SDL_UnionRect(&parts[0], &parts[i], &parts[0]);
        parts.resize(1);
    }
    PixelBox damage; // around every part
    double damageArea = 0;
    if (!parts.empty()) {
        SDL_Rect all = parts[0];
        for (const SDL_Rect& r : parts) {
            SDL_UnionRect(&all, &r, &all);
            damageArea += static_cast<double>(r.w) * static_cast<double>(r.h);
        }
        damage = {all.x, all.y, all.w, all.h};
    }

    const double windowArea = static_cast<double>(m_width) * static_cast<double>(m_height);
    bool drawn = true;
    const bool large = diff.resized || damageArea >= kWholeRedrawShare * windowArea;
    m_largeStreak = large ? m_largeStreak + 1 : 0;
    // A run of frames that change most of the window (a video, a scroll)
    // is drawn straight into the window, saving the copy of the kept
    // picture. Only a run switches: a texture target and the window round a
    // pixel centre that lies exactly on an edge differently, so switching
    // back and forth would make such edges flicker.
    // Redraws the kept picture (the current target): whole, the changed
    // part, or not at all.
    const auto redrawKept = [&] {
        if (!m_canvasValid || large) {
            Draw(frame);
            m_lastRedrawn = {0, 0, static_cast<float>(m_width), static_cast<float>(m_height)};
            m_lastParts.assign(1, m_lastRedrawn);
        } else if (!damage.Empty()) {
            for (const SDL_Rect& r : parts) {
                const PixelBox part{r.x, r.y, r.w, r.h};
                Draw(frame, &part);
                m_lastParts.push_back({static_cast<float>(r.x), static_cast<float>(r.y),
                                       static_cast<float>(r.w), static_cast<float>(r.h)});
            }
            ++m_partialPresents;
            m_lastRedrawn = {static_cast<float>(damage.x), static_cast<float>(damage.y),
                             static_cast<float>(damage.w), static_cast<float>(damage.h)};
        } else if (!m_needsPresent && !screenshot) {
            drawn = false; // what changed draws nothing: the window stays as it is
        }
        m_canvasValid = true;
        // Textures still shown but not drawn again stay in the cache.
        for (const DrawCommand& c : frame.commands)
            m_textures->Touch(c.texture);
    };
    if (m_software || m_options.redraw == eRedraw::InPlace) {
        // SDL's software renderer draws into the window's own memory, which
        // keeps its picture from one present to the next, as a window made
        // to keep its pixels does: that is the kept picture (a new size is
        // a whole redraw).
        SDL_SetRenderTarget(m_renderer, nullptr);
        redrawKept();
    } else if (m_largeStreak < kDirectAfterLargeFrames && EnsureCanvas()) {
        SDL_SetRenderTarget(m_renderer, m_canvas);
        redrawKept();
        if (drawn)
            ShowCanvas();
        else
            SDL_SetRenderTarget(m_renderer, nullptr);
    } else {
        SDL_SetRenderTarget(m_renderer, nullptr);
        Draw(frame);
        m_canvasValid = false;
        m_lastRedrawn = {0, 0, static_cast<float>(m_width), static_cast<float>(m_height)};
        m_lastParts.assign(1, m_lastRedrawn);
    }
    m_lastFrame = frame;
    m_lastVersions = TextureVersions(frame);
    m_lastBounds = std::move(bounds);
    m_needsPresent = false;
    if (drawn)
        ShowFrame(screenshot);
}

void SdlBackend::ShowFrame(bool screenshot) {
    ++m_presents;
    // The back buffer is only defined until it is shown: read it first.
    if (screenshot) {
        g_screenshotRequested = 0;
        SaveRequestedScreenshot();
    }
    SDL_RenderPresent(m_renderer);
    m_textures->EndFrame();
    DropUnusedScaled();
}

// Tells the caller that a frame is due although its content may be the same: the window needs its
// picture again, or a screenshot waits. Presenting clears both reasons.
bool SdlBackend::WantsPresent() const {
    return m_needsPresent || (g_screenshotRequested && !m_screenshotDir.empty());
}

void SdlBackend::SaveRequestedScreenshot() {
    std::error_code ec;
    std::filesystem::create_directories(m_screenshotDir, ec);
    // ShowFrame has already raised the count, so a screenshot of the first present is named
    // frame-1.png.
    const std::string path =
        (std::filesystem::path(m_screenshotDir) / ("frame-" + std::to_string(m_presents) + ".png")).string();
    Texture frame;
    std::string error;
    if (!ReadPixels(frame)) {
        Log::Error(std::string("screenshot: cannot read the frame: ") + SDL_GetError());
        return;
    }
    if (!WritePngFile(path, frame.Width(), frame.Height(), frame.Pixels().data(), error)) {
        Log::Error("screenshot: " + error);
        return;
    }
    // Printed once the file is complete under its final name, and flushed at once so that a
    // program reading the output through a pipe learns of it without delay.
    std::printf("screenshot %s\n", path.c_str());
    std::fflush(stdout);
}

// Reads the current render target, so callers choose that first. On failure `out` keeps what it
// held, which for a new Texture means it stays empty.
bool SdlBackend::ReadPixels(Texture& out) {
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0 || w <= 0 || h <= 0)
        return false;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) != 0)
        return false;
    // What the window shows is opaque, whatever the framebuffer keeps in alpha.
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
    out.SetPixels(w, h, std::move(rgba));
    return true;
}

Texture SdlBackend::ReadFrame() {
    Texture out;
    bool ok = false;
    if (m_canvasValid && (m_software || m_options.redraw == eRedraw::InPlace)) {
        // The window's memory keeps what it was last given.
        SDL_SetRenderTarget(m_renderer, nullptr);
        ok = ReadPixels(out);
    } else if (m_canvasValid && m_canvas) {
        // The kept picture is what the window was last given.
        SDL_SetRenderTarget(m_renderer, m_canvas);
        ok = ReadPixels(out);
        SDL_SetRenderTarget(m_renderer, nullptr);
    } else {
        // Between frames the back buffer holds nothing defined: draw the
        // last frame again and read that.
        SDL_SetRenderTarget(m_renderer, nullptr);
        Draw(m_lastFrame);
        ok = ReadPixels(out);
    }
    if (!ok)
        Log::Error(std::string("screenshot: cannot read the frame: ") + SDL_GetError());
    return out;
}

// ReadFrame logs its own failure, so an empty result returns false without a second message.
bool SdlBackend::SaveScreenshot(const std::string& pngPath) {
    const Texture frame = ReadFrame();
    if (frame.IsEmpty())
        return false;
    std::string error;
    if (!WritePngFile(pngPath, frame.Width(), frame.Height(), frame.Pixels().data(), error)) {
        Log::Error("screenshot: " + error);
        return false;
    }
    return true;
}

double SdlBackend::Now() const {
    return MonotonicSeconds();
}

// SDL_PushEvent may be called from any thread. The event carries no data and HandleEvent ignores
// it; its arrival alone ends the SDL_WaitEventTimeout in WaitForNextFrame.
void SdlBackend::WakeFromAnyThread() {
    SDL_Event e{};
    e.type = m_wakeEvent;
    SDL_PushEvent(&e);
}

void SdlBackend::WaitForNextFrame(const FrameWait& wait) {
    const double period = wait.targetFrameRate > 0 ? 1.0 / wait.targetFrameRate : 0.0;
    double tick = m_lastTick + period;
    if (m_lastTick < 0.0 || Now() > tick + period) {
        // The first frame, or far behind (also after an idle wait): start the
        // cadence again rather than rushing through frames to catch up.
        tick = Now();
    }
    if (!wait.nextFrameAtCap) {
        // Idle: an event (input, a wake, the screenshot signal) or the timer.
        double deadline = wait.wakeAt ? *wait.wakeAt : std::numeric_limits<double>::infinity();
        if (m_checkWindowSizeAt)
            deadline = std::min(deadline, *m_checkWindowSizeAt);
        for (;;) {
            const double left = deadline - Now();
            if (left <= 0.0)
                break;
            // Whole milliseconds, rounded up so the timer is not missed by a
            // hair; a long wait goes in stretches.
            const int ms = static_cast<int>(std::min(std::ceil(left * 1000.0), 10000.0));
            if (SDL_WaitEventTimeout(nullptr, ms) == 1)
                break; // the event stays queued for the next frame
        }
        tick = std::max(tick, Now());
    }
    SleepUntil(tick);
    m_lastTick = tick;
}

} // namespace engine
