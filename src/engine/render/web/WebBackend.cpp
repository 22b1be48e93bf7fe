#include "engine/render/web/WebBackend.h"

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/media/web/WebCamera.h"
#include "engine/media/web/WebVideo.h"
#include "engine/render/DrawList.h"
#include "engine/render/sdl/SdlBackend.h"
#include "engine/render/sdl/SdlTextureCache.h"
#include "engine/ui/UiSystem.h"

#include <SDL.h>
#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

// The page's side (library_webpage.js).
extern "C" {
void bc_page_watch_back(int (*onBack)(void*), void* self);
void bc_page_keep_canvas_pixels();
int bc_page_show_by_copy();
void bc_page_show_parts(const float* boxes, int count);
void bc_page_set_full_screen(int on);
int bc_page_is_full_screen();
}

namespace engine {

namespace {

// The one backend: wakes posted from other threads find it here.
std::atomic<WebBackend*> g_backend{nullptr};

void PushKey(Uint32 type, SDL_Keycode key, SDL_Scancode scancode) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scancode;
    SDL_PushEvent(&e);
}

} // namespace

std::unique_ptr<WebBackend> WebBackend::Create() {
    // The canvas keeps the CSS size the page gives it; SDL then sizes its
    // pixels to that size times the device pixel ratio, now and on resize.
    double cssWidth = 0.0;
    double cssHeight = 0.0;
    emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
    SdlBackendOptions options;
    options.width = std::max(1, static_cast<int>(cssWidth));
    options.height = std::max(1, static_cast<int>(cssHeight));
    options.title = "Book Companion";
    // The canvas keeps its pixels from one frame to the next (WebGL's
    // preserveDrawingBuffer), so a present redraws only what changed,
    // straight into it.
    options.redraw = eRedraw::InPlace;
    bc_page_keep_canvas_pixels();
    // The canvas has an alpha channel, so that a video's box can let the
    // element under it show (the attribute must be set before the window's
    // GL context is made, with SDL's video started).
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    }
    auto sdl = SdlBackend::Create(options);
    SDL_QuitSubSystem(SDL_INIT_VIDEO); // SdlBackend holds its own start
    if (!sdl)
        return nullptr;
    auto backend = std::unique_ptr<WebBackend>(new WebBackend(std::move(sdl)));
    backend->m_showByCopy = bc_page_show_by_copy() != 0;
    return backend;
}

WebBackend::WebBackend(std::unique_ptr<SdlBackend> sdl) : m_sdl(std::move(sdl)) {
    g_backend = this;
    // Every SDL event (input from the page's handlers, a wake pushed by
    // another thread) asks for a frame.
    SDL_AddEventWatch(&WebBackend::OnSdlEvent, this);
    SDL_SetEventFilter(&WebBackend::FilterEvent, this);
    bc_page_watch_back(&WebBackend::OnBack, this);
    // The ratio in thousandths, in integers: a double formatted here would have the first screen
    // compile printf's floating-point code for this line alone.
    const long ratio = std::lround(emscripten_get_device_pixel_ratio() * 1000.0);
    Log::Info("window: the page's canvas, " + std::to_string(ScreenWidth()) + "x" +
              std::to_string(ScreenHeight()) + " pixels at device pixel ratio " +
              std::to_string(ratio / 1000) + "." + std::to_string(1000 + ratio % 1000).substr(1));
}

WebBackend::~WebBackend() {
    SDL_SetEventFilter(nullptr, nullptr);
    SDL_DelEventWatch(&WebBackend::OnSdlEvent, this);
    for (int id : m_videosShown)
        bc_video_hide(id);
    for (int id : m_camerasShown)
        bc_camera_hide(id);
    if (m_timer)
        emscripten_clear_timeout(m_timer);
    g_backend = nullptr;
}

bool WebBackend::PollEvents(InputFeed& feed) {
    return m_sdl->PollEvents(feed);
}

int WebBackend::ScreenWidth() const {
    return m_sdl->ScreenWidth();
}

int WebBackend::ScreenHeight() const {
    return m_sdl->ScreenHeight();
}

void WebBackend::Present(const DrawList& frame) {
    PlaceVideos(frame);
    const std::uint64_t presents = m_sdl->PresentCount();
    m_sdl->Present(frame);
    if (!m_showByCopy || m_sdl->PresentCount() == presents)
        return;
    // What was redrawn goes to the page's picture, from this frame's task
    // (before the browser composites the page).
    std::vector<float> boxes;
    for (const Rect& r : m_sdl->LastRedrawnParts()) {
        boxes.insert(boxes.end(), {r.x, r.y, r.w, r.h});
    }
    if (!boxes.empty())
        bc_page_show_parts(boxes.data(), static_cast<int>(boxes.size() / 4));
}

void WebBackend::PlaceVideos(const DrawList& frame) {
    SdlTextureCache& textures = m_sdl->Textures();
    std::vector<int> shown;
    std::vector<int> cameras;
    std::vector<Rect> boxes;
    for (const DrawCommand& c : frame.commands) {
        if ((c.kind != DrawCommand::eKind::Texture && c.kind != DrawCommand::eKind::Quad) || !c.texture)
            continue;
        const int id = detail::PageVideoShownBy(c.texture.get());
        const int camera = id ? 0 : detail::PageCameraShownBy(c.texture.get());
        if ((!id && !camera) || c.color.a <= 0.0f || c.rect.w <= 0 || c.rect.h <= 0)
            continue;
        SDL_Texture* t = textures.Get(c.texture);
        if (!t)
            continue;
        // Its transparent pixels replace what lies under them: the canvas
        // is see-through there, with the controls drawn after it on top.
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        m_holes[c.texture.get()] = c.texture;
        const bool quad = c.kind == DrawCommand::eKind::Quad;
        if (camera) { // a camera's preview, drawn as a video is
            if (std::find(cameras.begin(), cameras.end(), camera) == cameras.end())
                bc_camera_place(camera, c.rect.x, c.rect.y, c.rect.w, c.rect.h,
                                quad ? c.rotationDegrees : 0.0, quad && c.flipX ? 1 : 0,
                                quad && c.flipY ? 1 : 0, std::min(1.0f, c.color.a));
            cameras.push_back(camera);
            continue;
        }
        if (std::find(shown.begin(), shown.end(), id) != shown.end())
            continue;
        bc_video_place(id, c.rect.x, c.rect.y, c.rect.w, c.rect.h, quad ? c.rotationDegrees : 0.0,
                       quad && c.flipX ? 1 : 0, quad && c.flipY ? 1 : 0, std::min(1.0f, c.color.a));
        shown.push_back(id);
        boxes.push_back(c.rect);
    }
    m_videoBoxes = std::move(boxes);
    // A texture that no longer stands for a video is drawn as any other.
    for (auto it = m_holes.begin(); it != m_holes.end();) {
        const TexturePtr texture = it->second.lock();
        if (texture && texture.get() == it->first &&
            (detail::PageVideoShownBy(texture.get()) || detail::PageCameraShownBy(texture.get()))) {
            ++it;
            continue;
        }
        if (texture && texture.get() == it->first)
            if (SDL_Texture* t = textures.Get(texture))
                SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        it = m_holes.erase(it);
    }
    for (int id : m_videosShown)
        if (std::find(shown.begin(), shown.end(), id) == shown.end())
            bc_video_hide(id);
    m_videosShown = std::move(shown);
    for (int id : m_camerasShown)
        if (std::find(cameras.begin(), cameras.end(), id) == cameras.end())
            bc_camera_hide(id);
    m_camerasShown = std::move(cameras);
}

void WebBackend::SetFullScreen(bool fullScreen) {
    Log::Info(fullScreen ? "window: full screen asked for" : "window: back from full screen asked for");
    bc_page_set_full_screen(fullScreen ? 1 : 0);
}

bool WebBackend::IsFullScreen() const {
    return bc_page_is_full_screen() != 0;
}

bool WebBackend::WantsPresent() const {
    return m_sdl->WantsPresent();
}

double WebBackend::Now() const {
    return emscripten_get_now() / 1000.0;
}

std::optional<float> WebBackend::TextHeight(const std::string& text, const TextStyle& style, float width) {
    return m_sdl->TextHeight(text, style, width);
}

void WebBackend::WaitForNextFrame(const FrameWait&) {
    // Never called: the page's loop waits (see StartLoop). A page must not block.
}

void WebBackend::StartLoop(FrameStep frame) {
    m_frame = std::move(frame);
    RequestFrame();
}

void WebBackend::RequestFrame() {
    if (m_frameAsked || !m_frame)
        return;
    m_frameAsked = true;
    emscripten_request_animation_frame(&WebBackend::OnAnimationFrame, this);
}

int WebBackend::OnAnimationFrame(double, void* self) {
    auto* backend = static_cast<WebBackend*>(self);
    backend->m_frameAsked = false;
    backend->RunFrame();
    return EM_FALSE; // one callback per request
}

void WebBackend::RunFrame() {
    if (!m_frame)
        return;
    // A display faster than the cap gets a frame every other refresh or so.
    const double now = Now();
    if (m_targetFrameRate > 0 && m_lastFrameAt >= 0.0 && now - m_lastFrameAt < 0.9 / m_targetFrameRate) {
        RequestFrame();
        return;
    }
    if (m_timer) {
        emscripten_clear_timeout(m_timer);
        m_timer = 0;
    }
    m_lastFrameAt = now;
    ++m_framesRun;
    const std::optional<FrameWait> wait = m_frame();
    if (!wait) {
        m_frame = nullptr;
        Log::Info("window: the app has quit");
        return;
    }
    m_targetFrameRate = wait->targetFrameRate;
    if (wait->nextFrameAtCap) {
        RequestFrame();
    } else if (wait->wakeAt) {
        const double ms = std::max(0.0, (*wait->wakeAt - Now()) * 1000.0);
        m_timer = emscripten_set_timeout(&WebBackend::OnTimer, ms, this);
    }
    // Otherwise idle: nothing is asked until an event or a wake.
}

void WebBackend::OnTimer(void* self) {
    auto* backend = static_cast<WebBackend*>(self);
    backend->m_timer = 0;
    backend->RequestFrame();
}

void WebBackend::OnWakeOnMainThread(void*) {
    if (WebBackend* backend = g_backend.load())
        backend->RequestFrame();
}

int WebBackend::OnSdlEvent(void* self, SDL_Event*) {
    if (emscripten_is_main_runtime_thread())
        static_cast<WebBackend*>(self)->RequestFrame();
    else
        emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, &WebBackend::OnWakeOnMainThread, self);
    return 1;
}

// Runs as an event is pushed: for the page's input, inside the browser's
// handler, where the Fullscreen API is allowed. F11 is the page's full
// screen here, not the SDL window's (which would take only the canvas).
int WebBackend::FilterEvent(void* self, SDL_Event* event) {
    if (event->type == SDL_FINGERDOWN && emscripten_is_main_runtime_thread()) {
        static_cast<WebBackend*>(self)->OnFingerDown(event->tfinger.x, event->tfinger.y);
        return 1;
    }
    if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) {
        if (event->key.keysym.sym != SDLK_F11)
            return 1;
        if (event->type == SDL_KEYDOWN && event->key.repeat == 0 && emscripten_is_main_runtime_thread()) {
            auto* backend = static_cast<WebBackend*>(self);
            backend->SetFullScreen(!backend->IsFullScreen());
        }
        return 0;
    }
    return 1;
}

void WebBackend::OnFingerDown(float x, float y) {
    // (SDL gives the finger's place as a share of the canvas.)
    const Vec2 at{x * static_cast<float>(ScreenWidth()), y * static_cast<float>(ScreenHeight())};
    const bool onPicture = std::any_of(m_videoBoxes.begin(), m_videoBoxes.end(), [&at](const Rect& r) {
        return at.x >= r.x && at.x < r.x + r.w && at.y >= r.y && at.y < r.y + r.h;
    });
    if (!onPicture) {
        m_lastVideoTapAt = -1.0;
        return;
    }
    const double now = Now();
    const float near = 0.05f * static_cast<float>(std::max(ScreenWidth(), ScreenHeight()));
    if (m_lastVideoTapAt >= 0.0 && now - m_lastVideoTapAt <= kDoubleTapSeconds &&
        std::abs(at.x - m_lastVideoTap.x) <= near && std::abs(at.y - m_lastVideoTap.y) <= near) {
        m_lastVideoTapAt = -1.0;
        SetFullScreen(!IsFullScreen());
        return;
    }
    m_lastVideoTapAt = now;
    m_lastVideoTap = at;
}

int WebBackend::OnBack(void*) {
    if (!Runtime::Exists() || Runtime::Get().ActiveScreenIndex() <= 0)
        return 1; // the first screen: the page is left
    PushKey(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    PushKey(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    return 0;
}

} // namespace engine

// For the page's scripts (browser tests find what to touch with it):
// "x y w h" of the active UI node `name` in CSS pixels from the page's top
// left, and the CSS pixels of one reference pixel; "" when there is no such
// node.
extern "C" EMSCRIPTEN_KEEPALIVE const char* bc_node_box(const char* name) {
    static std::string out;
    out.clear();
    if (!engine::Runtime::Exists() || !name)
        return out.c_str();
    engine::Runtime& rt = engine::Runtime::Get();
    const engine::Node* node = rt.FindNode(name);
    if (!node)
        return out.c_str();
    const float ratio = static_cast<float>(emscripten_get_device_pixel_ratio());
    const float s = rt.Ui().CanvasScale() / (ratio > 0.0f ? ratio : 1.0f);
    const engine::Rect& r = node->layoutRect;
    char text[128];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f %.2f %.4f", r.x * s, r.y * s, r.w * s, r.h * s, s);
    out = text;
    return out.c_str();
}

// For the page's scripts: frames the loop has run so far (an idle page runs none).
extern "C" EMSCRIPTEN_KEEPALIVE double bc_frames_run() {
    const engine::WebBackend* backend = engine::g_backend.load();
    return backend ? static_cast<double>(backend->FramesRun()) : 0.0;
}
