// The camera on the page, for now: frames pushed by the app (the Pushed
// source) are shown as on the desktop; a camera device or a picture or video
// file cannot be opened in the browser yet (getUserMedia comes with the
// web camera), so Play() on one fails with a message.

#include "engine/media/CameraFeed.h"

#include "engine/core/FrameWake.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

constexpr int kPlaceholderSize = 16;
constexpr int kMaxPictureFps = 30;

std::atomic<int> g_livePipelines{0}; // none is ever built here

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
    if (m_runtime && Runtime::Exists() && &Runtime::Get() == m_runtime)
        m_runtime->RemoveFrameService(this);
}
int CameraFeed::LivePipelines() {
    return g_livePipelines.load();
}
std::pair<int, int> CameraFeed::ScaledSize(int width, int height, int requestedWidth, int requestedHeight) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    const double longSide = std::max(requestedWidth, requestedHeight);
    const double shortSide = std::min(requestedWidth, requestedHeight);
    if (shortSide <= 0)
        return {width, height};
    const double scale =
        std::min({1.0, longSide / std::max(width, height), shortSide / std::min(width, height)});
    if (scale >= 1.0)
        return {width, height};
    // Even sides: most converters and encoders want them.
    const auto side = [scale](int v) {
        return std::max(2, static_cast<int>(std::lround(v * scale / 2.0)) * 2);
    };
    return {side(width), side(height)};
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
    switch (m_source.kind) {
    case eCameraSourceKind::None:
        Fail("camera: no camera to play");
        return;
    case eCameraSourceKind::Pushed:
        m_accepting = true;
        m_playing = true;
        return;
    case eCameraSourceKind::Device:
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
    return false;
}

void CameraFeed::ReleasePipeline() {}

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
    std::lock_guard lock(m_slotMutex);
    m_takenSequence = m_slot.sequence; // a frame made before the stop is not shown after it
}
int CameraFeed::Width() const {
    return m_texture->Width();
}
int CameraFeed::Height() const {
    return m_texture->Height();
}
void CameraFeed::GetPixels32(std::vector<std::uint8_t>& out) const {
    const auto& pixels = m_texture->Pixels();
    out.assign(pixels.begin(), pixels.end());
}
bool CameraFeed::PushFrame(int width, int height, std::vector<std::uint8_t> rgba) {
    if (m_source.kind != eCameraSourceKind::Pushed)
        return false;
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return false;
    {
        std::lock_guard lock(m_slotMutex);
        if (!m_accepting.load())
            return false;
        m_slot.width = width;
        m_slot.height = height;
        m_slot.rgba = std::move(rgba);
        ++m_slot.sequence;
    }
    FrameWake::Post();
    return true;
}
void CameraFeed::Deliver(int width, int height, const std::uint8_t* rows, int stride) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    {
        std::lock_guard lock(m_slotMutex);
        if (!m_accepting.load())
            return;
        m_slot.rgba.resize(rowBytes * static_cast<std::size_t>(height));
        if (static_cast<std::size_t>(stride) == rowBytes) {
            std::memcpy(m_slot.rgba.data(), rows, rowBytes * static_cast<std::size_t>(height));
        } else {
            for (int y = 0; y < height; ++y)
                std::memcpy(m_slot.rgba.data() + rowBytes * static_cast<std::size_t>(y),
                            rows + static_cast<std::ptrdiff_t>(stride) * y, rowBytes);
        }
        m_slot.width = width;
        m_slot.height = height;
        ++m_slot.sequence;
    }
    FrameWake::Post();
}
void CameraFeed::OnFrameBegin() {
    m_didUpdate = false;
    if (m_pipeline)
        PollBus();
    if (!m_playing)
        return;
    const bool picture = m_source.kind == eCameraSourceKind::ImageFile;
    const auto now = std::chrono::steady_clock::now();
    int width = 0;
    int height = 0;
    {
        std::lock_guard lock(m_slotMutex);
        if (m_slot.sequence == m_takenSequence) {
            // A picture file shows its picture again, as a camera looking at
            // it would, at the frame rate: nothing to copy or upload.
            if (picture && m_pictureShownAt && now - *m_pictureShownAt >= PicturePeriod()) {
                *m_pictureShownAt +=
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(PicturePeriod());
                if (now - *m_pictureShownAt >= PicturePeriod())
                    m_pictureShownAt = now; // far behind (the loop slept): from now on
                ++m_framesTaken;
                m_didUpdate = true;
            }
            return;
        }
        m_takenSequence = m_slot.sequence;
        width = m_slot.width;
        height = m_slot.height;
        std::swap(m_slot.rgba, m_spare);
    }
    // m_spare now holds the new picture; the texture's old pixels go back to
    // the slot for the next frame, so steady capture allocates nothing.
    if (width == m_texture->Width() && height == m_texture->Height()) {
        std::swap(m_texture->MutablePixels(), m_spare);
    } else {
        m_texture->SetPixels(width, height, std::move(m_spare));
        m_spare = {};
    }
    ++m_framesTaken;
    ++m_picturesCopied;
    m_didUpdate = true;
    if (picture) {
        // The picture is in: the decoder and its full-size buffers go.
        m_pictureShownAt = now;
        ReleasePipeline();
        m_spare = {};
    }
}
std::chrono::duration<double> CameraFeed::PicturePeriod() const {
    return std::chrono::duration<double>(1.0 / std::min(m_requestedFps, kMaxPictureFps));
}

} // namespace engine
