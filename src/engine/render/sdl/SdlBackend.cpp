#include "engine/render/sdl/SdlBackend.h"

#include "engine/core/Log.h"
#include "engine/render/Texture.h"
#include "engine/render/sdl/PngFile.h"
#include "engine/render/sdl/SdlFontLibrary.h"
#include "engine/render/sdl/SdlTextRenderer.h"
#include "engine/render/sdl/SdlTextureCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace engine {

namespace {

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER;

volatile std::sig_atomic_t g_screenshotRequested = 0;
struct sigaction g_previousUsr1 {};

extern "C" void OnScreenshotSignal(int) {
    g_screenshotRequested = 1;
}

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
    const int x0 = static_cast<int>(std::floor(r.x));
    const int y0 = static_cast<int>(std::floor(r.y));
    const int x1 = static_cast<int>(std::ceil(r.x + r.w));
    const int y1 = static_cast<int>(std::ceil(r.y + r.h));
    return {x0, y0, x1 - x0, y1 - y0};
}

void FillRoundRect(SDL_Renderer* renderer, const Rect& r, float radius, SDL_Color color) {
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
    const Corner corners[4] = {
        {r.x + radius, r.y + radius, 180.0f},
        {r.x + r.w - radius, r.y + radius, 270.0f},
        {r.x + r.w - radius, r.y + r.h - radius, 0.0f},
        {r.x + radius, r.y + r.h - radius, 90.0f},
    };
    std::vector<SDL_Vertex> vertices;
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
        if ((v1 - v0) * scale >= 1.0f)
            return;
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

void SetTint(SDL_Texture* t, const Color& c) {
    SDL_SetTextureColorMod(t, Byte(c.r), Byte(c.g), Byte(c.b));
    SDL_SetTextureAlphaMod(t, Byte(c.a));
}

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
    if (TTF_Init() != 0) {
        Log::Error(std::string("window: SDL_ttf cannot start: ") + TTF_GetError());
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
        TTF_Quit();
        SDL_QuitSubSystem(kSubsystems);
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, 120, 160);

    const Uint32 vsync = options.vsync == eVsync::On ? SDL_RENDERER_PRESENTVSYNC : 0;
    SDL_Renderer* renderer = nullptr;
    if (options.renderer == eRendererKind::Accelerated) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | vsync);
        if (!renderer)
            Log::Info(std::string("window: no accelerated renderer (") + SDL_GetError() +
                      "); drawing in software");
    }
    if (!renderer)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | vsync);
    if (!renderer) {
        Log::Error(std::string("window: cannot make a renderer: ") + SDL_GetError());
        SDL_DestroyWindow(window);
        TTF_Quit();
        SDL_QuitSubSystem(kSubsystems);
        return nullptr;
    }
    return std::unique_ptr<SdlBackend>(new SdlBackend(options, window, renderer));
}

SdlBackend::SdlBackend(const SdlBackendOptions& options, SDL_Window* window, SDL_Renderer* renderer)
    : m_options(options), m_window(window), m_renderer(renderer) {
    SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info{};
    m_software = SDL_GetRendererInfo(m_renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    m_fonts = std::make_unique<SdlFontLibrary>();
    m_textures = std::make_unique<SdlTextureCache>(m_renderer);
    m_text = std::make_unique<SdlTextRenderer>(m_renderer, *m_fonts);
    m_startCounter = SDL_GetPerformanceCounter();
    m_counterFrequency = static_cast<double>(SDL_GetPerformanceFrequency());
    UpdateSize();
    m_lastFrame.Clear(m_width, m_height);

    if (const char* dir = std::getenv("BC_SCREENSHOT_DIR"); dir && *dir) {
        m_screenshotDir = dir;
        struct sigaction action {};
        action.sa_handler = OnScreenshotSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        m_ownsSignal = sigaction(SIGUSR1, &action, &g_previousUsr1) == 0;
        g_screenshotRequested = 0;
    }
    Log::Info("window: " + std::to_string(m_width) + "x" + std::to_string(m_height) + " pixels, renderer " +
              RendererName());
}

SdlBackend::~SdlBackend() {
    if (m_ownsSignal)
        sigaction(SIGUSR1, &g_previousUsr1, nullptr);
    m_text.reset();
    m_textures.reset();
    m_fonts.reset();
    SDL_DestroyRenderer(m_renderer);
    SDL_DestroyWindow(m_window);
    TTF_Quit();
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
}

bool SdlBackend::IsFullScreen() const {
    return (SDL_GetWindowFlags(m_window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

std::string SdlBackend::RendererName() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(m_renderer, &info) != 0 || !info.name)
        return "unknown";
    return info.name;
}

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
    return {static_cast<float>(x) * sx, static_cast<float>(m_height) - static_cast<float>(y) * sy};
}

Vec2 SdlBackend::FromTouch(float x, float y) const {
    // SDL gives finger positions as fractions of the window.
    return {x * static_cast<float>(m_width), (1.0f - y) * static_cast<float>(m_height)};
}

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
    UpdateSize();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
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
            e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
            UpdateSize();
        break;
    case SDL_RENDER_DEVICE_RESET:
        // The renderer lost every texture: upload again on next use.
        m_textures->Clear();
        m_text->Clear();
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

void SdlBackend::Draw(const DrawList& frame) {
    const SDL_Color clear = ToSdl(m_options.clearColor);
    SDL_RenderSetClipRect(m_renderer, nullptr);
    SDL_SetRenderDrawColor(m_renderer, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(m_renderer);

    bool clipOn = false;
    SDL_Rect clip{};
    for (const DrawCommand& c : frame.commands) {
        if (c.clipped) {
            const SDL_Rect want = ClipPixels(c.clip);
            if (want.w <= 0 || want.h <= 0)
                continue; // nothing of it can show
            if (!clipOn || !SDL_RectEquals(&want, &clip)) {
                clip = want;
                SDL_RenderSetClipRect(m_renderer, &clip);
                clipOn = true;
            }
        } else if (clipOn) {
            SDL_RenderSetClipRect(m_renderer, nullptr);
            clipOn = false;
        }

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
            if (c.kind == DrawCommand::eKind::Texture) {
                if (m_software && c.clipped)
                    CopyClippedInSoftware(m_renderer, t, *c.texture, c.rect, c.clip);
                else
                    SDL_RenderCopyF(m_renderer, t, nullptr, &r);
            } else {
                int flip = SDL_FLIP_NONE;
                if (c.flipX)
                    flip |= SDL_FLIP_HORIZONTAL;
                if (c.flipY)
                    flip |= SDL_FLIP_VERTICAL;
                // Our quads turn counterclockwise as seen; SDL turns clockwise.
                SDL_RenderCopyExF(m_renderer, t, nullptr, &r, -static_cast<double>(c.rotationDegrees),
                                  nullptr, static_cast<SDL_RendererFlip>(flip));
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
    if (clipOn)
        SDL_RenderSetClipRect(m_renderer, nullptr);
}

void SdlBackend::Present(const DrawList& frame) {
    Draw(frame);
    m_lastFrame = frame;
    ++m_presents;
    // The back buffer is only defined until it is shown: read it first.
    if (g_screenshotRequested && !m_screenshotDir.empty()) {
        g_screenshotRequested = 0;
        SaveRequestedScreenshot();
    }
    SDL_RenderPresent(m_renderer);
    m_textures->EndFrame();
}

void SdlBackend::SaveRequestedScreenshot() {
    std::error_code ec;
    std::filesystem::create_directories(m_screenshotDir, ec);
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
    std::printf("screenshot %s\n", path.c_str());
    std::fflush(stdout);
}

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
    // Between frames the back buffer holds nothing defined: draw the last
    // frame again and read that.
    Draw(m_lastFrame);
    Texture out;
    if (!ReadPixels(out))
        Log::Error(std::string("screenshot: cannot read the frame: ") + SDL_GetError());
    return out;
}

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
    return static_cast<double>(SDL_GetPerformanceCounter() - m_startCounter) / m_counterFrequency;
}

void SdlBackend::PaceFrame(int targetFrameRate) {
    if (targetFrameRate <= 0) {
        m_nextFrame = -1.0;
        return;
    }
    const double period = 1.0 / targetFrameRate;
    const double now = Now();
    if (m_nextFrame < 0.0 || now > m_nextFrame + period) {
        // First paced frame, or far behind: start the cadence again rather
        // than rushing through frames to catch up.
        m_nextFrame = now;
    } else {
        // Sleep for the bulk, then spin the last stretch: SDL_Delay can
        // oversleep by a millisecond or more.
        const double remaining = m_nextFrame - now;
        if (remaining > 0.002)
            SDL_Delay(static_cast<Uint32>((remaining - 0.0015) * 1000.0));
        while (Now() < m_nextFrame)
            std::this_thread::yield();
    }
    m_nextFrame += period;
}

} // namespace engine
