// The camera on the page: a Device source is the phone's rear camera
// through getUserMedia (WebCamera.js); whatever device path it names, the
// page picks the camera facing away from the reader. The page shows the
// camera's preview itself, in a video element under the app's canvas where
// the feed's texture is drawn: the texture keeps the picture's size with
// transparent pixels (PageCameraShownBy), so the browser composites every
// camera frame and the app draws, copies and uploads none of them.
//
// The app's frames (DidUpdateThisFrame, GetPixels32) come at the decoding
// pace instead: the page reads a picture at most every 0.2 s, one at a
// time, at no more than the requested size, off the page's main thread
// where it can, into the slot; the frame step takes it from there without
// a copy. When the camera stops, the page keeps its last picture where the
// preview was (a still copy), so the screen keeps showing it as on the
// desktop, until the camera plays again or the feed goes.
//
// Frames pushed by code (the Pushed source) are shown through the texture
// as on the desktop; a picture or video file cannot be opened in the
// browser, so Play() on one fails with a message.
//
// The camera is released by Stop() and by the destructor, and while the
// page is hidden (the page side stops its tracks and asks again when the
// page is shown). A refused permission marks the camera permission denied
// (Permissions), so the screen shows its own message for it. Playing a
// camera also starts fetching the QR decoder's worker (WebQrDecoder.h).

#include "engine/media/CameraFeed.h"

#include "engine/core/FrameWake.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/media/web/WebCamera.h"
#include "engine/media/web/WebQrDecoder.h"
#include "engine/sys/Permissions.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace engine {

namespace {

constexpr int kPlaceholderSize = 16;
constexpr int kMaxPictureFps = 30;

std::atomic<int> g_livePipelines{0}; // cameras open on the page

// The page's camera of each feed (main thread only).
std::unordered_map<int, CameraFeed*>& Feeds() {
    static std::unordered_map<int, CameraFeed*> feeds;
    return feeds;
}

int CameraOf(const CameraFeed* feed) {
    for (const auto& [id, f] : Feeds())
        if (f == feed)
            return id;
    return 0;
}

// The textures that stand for a camera's preview, by address: the camera's
// id (a live camera, or the still picture a stopped one left).
std::unordered_map<const Texture*, int>& Previews() {
    static std::unordered_map<const Texture*, int> previews;
    return previews;
}

// The still picture each stopped feed left on the page, by its id.
std::unordered_map<const CameraFeed*, int>& Stills() {
    static std::unordered_map<const CameraFeed*, int> stills;
    return stills;
}

// Takes the still picture a feed left off the page.
void DropStill(const CameraFeed* feed, const Texture* texture) {
    const auto it = Stills().find(feed);
    if (it == Stills().end())
        return;
    const auto shown = Previews().find(texture);
    if (shown != Previews().end() && shown->second == it->second)
        Previews().erase(shown);
    bc_camera_close(it->second);
    Stills().erase(it);
}

} // namespace

CameraFeed::CameraFeed(CameraSource source, int requestedWidth, int requestedHeight, int requestedFps)
    : m_source(std::move(source)), m_requestedWidth(requestedWidth), m_requestedHeight(requestedHeight),
      m_requestedFps(std::clamp(requestedFps, 1, 120)),
      m_texture(std::make_shared<engine::Texture>(kPlaceholderSize, kPlaceholderSize)) {
    if (Runtime::Exists()) {
        m_runtime = &Runtime::Get();
        m_runtime->AddFrameService(this);
    }
}
CameraFeed::~CameraFeed() {
    m_accepting = false;
    ReleasePipeline();
    DropStill(this, m_texture.get());
    if (m_runtime && Runtime::Exists() && &Runtime::Get() == m_runtime)
        m_runtime->RemoveFrameService(this);
}
int CameraFeed::LivePipelines() {
    return g_livePipelines.load();
}
void CameraFeed::Fail(std::string message) {
    m_accepting = false;
    m_playing = false;
    m_didUpdate = false;
    m_error = std::move(message);
    Log::Error(m_error);
}
void CameraFeed::Play() {
    if (m_playing)
        return;
    if (!m_runtime && Runtime::Exists()) {
        m_runtime = &Runtime::Get();
        m_runtime->AddFrameService(this);
    }
    m_error.clear();
    // The decoder's worker program is started once the first screen is
    // drawn; a camera that opens before that starts it here, so that the
    // first picture waits for its download as little as can be.
    PrepareWebQrDecoder();
    switch (m_source.kind) {
    case eCameraSourceKind::None:
        Fail("camera: no camera to play");
        return;
    case eCameraSourceKind::Pushed:
        m_accepting = true;
        m_playing = true;
        return;
    case eCameraSourceKind::Device:
        if (BuildPipeline()) {
            m_accepting = true;
            m_playing = true;
        }
        return;
    case eCameraSourceKind::ImageFile:
    case eCameraSourceKind::VideoFile:
        break;
    }
    Fail("camera: " + m_source.Describe() + " cannot be opened in the browser yet");
}

std::vector<CameraDeviceInfo> CameraFeed::Devices(const std::string&) {
    return {};
}

bool CameraFeed::BuildPipeline() {
    if (CameraOf(this))
        return true;
    // About 1280 x 720 is asked of the camera, in its own landscape terms
    // (a phone held upright gets the picture turned, 720 x 1280); frames
    // are scaled down to the requested size on the page if it gives more.
    const int id = bc_camera_open(1280, 720, m_requestedWidth, m_requestedHeight, m_requestedFps);
    if (id <= 0) {
        Fail("camera: the browser has no camera access here (getUserMedia is missing)");
        return false;
    }
    Feeds()[id] = this;
    ++g_livePipelines;
    Log::Info("camera: asking the browser for the rear camera");
    return true;
}

void CameraFeed::ReleasePipeline() {
    const int id = CameraOf(this);
    if (!id)
        return;
    Feeds().erase(id);
    --g_livePipelines;
    if (detail::PageCameraShownBy(m_texture.get()) == id) {
        // Its preview is on the screen: the page keeps the last picture
        // there (a still copy, drawn by the browser) as the camera goes, so
        // nothing is copied into the texture or uploaded.
        DropStill(this, m_texture.get());
        bc_camera_freeze(id);
        Stills()[this] = id;
        return;
    }
    bc_camera_close(id);
}

void CameraFeed::PollBus() {}

int CameraFeed::OnNewSample(GstAppSink*, void*) {
    return 0;
}

void CameraFeed::Stop() {
    if (!m_playing)
        return;
    {
        // Producers check the flag under the same lock, so none fills the
        // slot once this section is over.
        std::lock_guard lock(m_slotMutex);
        m_accepting = false;
    }
    m_playing = false;
    m_didUpdate = false;
    ReleasePipeline(); // the camera is let go, its light goes off
    std::lock_guard lock(m_slotMutex);
    m_takenSequence = m_slot.sequence; // a frame made before the stop is not shown after it
    m_takenRepeats = m_slot.repeats;
}
int CameraFeed::Width() const {
    return m_texture->Width();
}
int CameraFeed::Height() const {
    return m_texture->Height();
}
void CameraFeed::GetPixels32(std::vector<std::uint8_t>& out) const {
    // While the page shows the preview, the picture read last is kept
    // beside the (transparent) texture.
    const auto& pixels = Previews().count(m_texture.get()) ? m_spare : m_texture->Pixels();
    // By pointers: the size-optimised build copies a range of vector
    // iterators byte by byte (a call per byte), pointers with one memcpy.
    out.assign(pixels.data(), pixels.data() + pixels.size());
}
void CameraFeed::OnFrameBegin() {
    m_didUpdate = false;
    if (!m_playing)
        return;
    int width = 0;
    int height = 0;
    {
        std::lock_guard lock(m_slotMutex);
        if (m_slot.sequence == m_takenSequence) {
            if (m_slot.repeats != m_takenRepeats) {
                // The same picture pushed again: a frame, nothing to copy.
                m_takenRepeats = m_slot.repeats;
                ++m_framesTaken;
                m_didUpdate = true;
            }
            return;
        }
        m_takenSequence = m_slot.sequence;
        m_takenRepeats = m_slot.repeats;
        width = m_slot.width;
        height = m_slot.height;
        std::swap(m_slot.rgba, m_spare);
    }
    ++m_framesTaken;
    ++m_picturesCopied;
    m_didUpdate = true;
    if (m_source.kind == eCameraSourceKind::Device) {
        // m_spare holds the picture read last, for GetPixels32; the one
        // before went back to the slot. The texture only takes the size
        // (one transparent upload), and the page shows the preview there.
        const int id = CameraOf(this);
        if (width != m_texture->Width() || height != m_texture->Height() ||
            !Previews().count(m_texture.get()))
            m_texture->Resize(width, height);
        if (id && detail::PageCameraShownBy(m_texture.get()) != id) {
            DropStill(this, m_texture.get()); // the live picture takes its place
            Previews()[m_texture.get()] = id;
            m_texture->MarkChanged(); // a frame is drawn, and the new element placed
        }
        return;
    }
    // m_spare now holds the new picture; the texture's old pixels go back to
    // the slot for the next frame, so steady capture allocates nothing.
    if (width == m_texture->Width() && height == m_texture->Height()) {
        std::swap(m_texture->MutablePixels(), m_spare);
    } else {
        m_texture->SetPixels(width, height, std::move(m_spare));
        m_spare = {};
    }
}
std::chrono::duration<double> CameraFeed::PicturePeriod() const {
    return std::chrono::duration<double>(1.0 / std::min(m_requestedFps, kMaxPictureFps));
}

// The page side's calls, on the main thread.
struct CameraFeedPage {
    static void OnNewPageFrame(int id, const std::uint8_t* rgba, int width, int height);
    static void OnPageCameraFailed(int id, int kind, const char* text);
    static void OnPageCameraStarted(int id, int width, int height);
};

void CameraFeedPage::OnNewPageFrame(int id, const std::uint8_t* rgba, int width, int height) {
    const auto it = Feeds().find(id);
    if (it == Feeds().end() || width <= 0 || height <= 0)
        return;
    it->second->Deliver(width, height, rgba, width * 4);
}

void CameraFeedPage::OnPageCameraFailed(int id, int kind, const char* text) {
    const auto it = Feeds().find(id);
    if (it == Feeds().end())
        return;
    CameraFeed* feed = it->second;
    feed->ReleasePipeline();
    if (kind == kCameraDenied)
        Permissions::SetDenied(kCameraPermission, true);
    feed->Fail(std::string("camera: ") + text);
    FrameWake::Post();
}

void CameraFeedPage::OnPageCameraStarted(int id, int width, int height) {
    if (Feeds().count(id)) {
        Permissions::SetDenied(kCameraPermission, false);
        Log::Info("camera: the rear camera gives " + std::to_string(width) + "x" + std::to_string(height));
    }
}

namespace detail {
int PageCameraShownBy(const Texture* texture) {
    const auto it = Previews().find(texture);
    return it == Previews().end() ? 0 : it->second;
}
} // namespace detail

} // namespace engine

extern "C" {
EMSCRIPTEN_KEEPALIVE void bc_camera_on_frame(int id, const std::uint8_t* rgba, int width, int height) {
    engine::CameraFeedPage::OnNewPageFrame(id, rgba, width, height);
}
EMSCRIPTEN_KEEPALIVE void bc_camera_on_failed(int id, int kind, const char* text) {
    engine::CameraFeedPage::OnPageCameraFailed(id, kind, text);
}
EMSCRIPTEN_KEEPALIVE void bc_camera_on_started(int id, int width, int height) {
    engine::CameraFeedPage::OnPageCameraStarted(id, width, height);
}
}
