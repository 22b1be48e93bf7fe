/*
 * Runs a camera, picture file or video file through a GStreamer pipeline and moves the newest
 * decoded picture into the feed's texture. Play builds the pipeline or restarts the one Stop left
 * behind; the streaming thread then enters through OnNewSample, which hands pixels to Deliver, and
 * Deliver fills m_slot under m_slotMutex. OnFrameBegin, on the main thread, first drains the bus
 * through PollBus and then swaps the slot's buffer out. A pushed source uses the same slot and
 * frame step with no pipeline at all. Taking a pipeline to NULL waits for its streaming threads,
 * so m_slotMutex must not be held at that moment.
 */
#include "engine/media/CameraFeed.h"

#include "engine/core/FrameWake.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/media/CameraMode.h"
#include "engine/media/GstInit.h"
#include "engine/media/GstPtr.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace engine {

namespace {

constexpr int kPlaceholderSize = 16;
constexpr int kMaxPictureFps = 30;

// Raised at the end of a successful BuildPipeline and lowered by ReleasePipeline, so a build that
// fails halfway is not counted. A pipeline that Stop has merely set to NULL still counts.
std::atomic<int> g_livePipelines{0};

// Links decodebin's video pad, once it appears, to the first element after
// it (the scaler).
void OnDecodedPad(GstElement*, GstPad* pad, gpointer converter) {
    // A pad that has not negotiated yet has no current caps; what it could produce is asked for
    // instead.
    GstPtr<GstCaps> caps(gst_pad_get_current_caps(pad));
    if (!caps)
        caps.reset(gst_pad_query_caps(pad, nullptr));
    const bool video =
        caps && gst_caps_get_size(caps.get()) > 0 &&
        g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)), "video/");
    if (!video)
        return;
    const GstPtr<GstPad> sink(gst_element_get_static_pad(GST_ELEMENT(converter), "sink"));
    // The scaler has a single input, so the first video pad wins and a second picture track stays
    // unlinked.
    if (!gst_pad_is_linked(sink.get()))
        gst_pad_link(pad, sink.get());
}

// Once decodebin has found every stream: without a picture stream (an audio
// file, or a video codec no decoder is installed for) nothing would ever
// arrive, so say so on the bus as an error.
void OnNoMorePads(GstElement* decode, gpointer converter) {
    // OnDecodedPad has already run for the pads found, so an unlinked scaler input here means that
    // none of them carried video.
    const GstPtr<GstPad> sink(gst_element_get_static_pad(GST_ELEMENT(converter), "sink"));
    if (gst_pad_is_linked(sink.get()))
        return;
    const GstPtr<GError> err(g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND,
                                                 "no picture stream that can be decoded"));
    // The message takes its own copy of the error. It travels the same road as an element's own
    // failure: WakeForMessage wakes the loop, and PollBus fails the feed and releases the
    // pipeline.
    gst_element_post_message(decode, gst_message_new_error(GST_OBJECT(decode), err.get(), nullptr));
}

// What the size probe needs: the capsfilter after the scaler (owned by the
// pipeline, which outlives the probe) and the requested size.
struct SizeLimit {
    GstElement* filter = nullptr;
    int requestedWidth = 0;
    int requestedHeight = 0;
};

// On the scaler's input: once the source's size is known, the filter after
// the scaler asks for the size it is to be delivered at.
GstPadProbeReturn OnScalerCaps(GstPad*, GstPadProbeInfo* info, gpointer user) {
    // The probe sees all downstream events on this pad. It runs before the scaler handles the
    // event, so the filter already holds the wanted size when the scaler negotiates its output.
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const GstStructure* st = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    int width = 0;
    int height = 0;
    if (!st || !gst_structure_get_int(st, "width", &width) || !gst_structure_get_int(st, "height", &height))
        return GST_PAD_PROBE_OK;
    const auto& limit = *static_cast<SizeLimit*>(user);
    // For a request of 1280 x 720, a 4000 x 3000 source gives scales 1280/4000 = 0.32 and 720/3000
    // = 0.24; the smaller wins and the picture is delivered at 960 x 720.
    const auto [w, h] = CameraFeed::ScaledSize(width, height, limit.requestedWidth, limit.requestedHeight);
    // A source that fits gets caps without a size, which lets the scaler pass it through.
    // Otherwise the size is fixed together with square pixels, so that the scaler does not answer
    // with another pixel shape.
    const GstPtr<GstCaps> want(w == width && h == height
                                   ? gst_caps_new_empty_simple("video/x-raw")
                                   : gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, w, "height",
                                                         G_TYPE_INT, h, "pixel-aspect-ratio",
                                                         GST_TYPE_FRACTION, 1, 1, nullptr));
    // g_object_get hands back a reference of its own, which the smart pointer below gives up
    // again.
    GstCaps* current = nullptr;
    g_object_get(limit.filter, "caps", &current, nullptr);
    const GstPtr<GstCaps> owned(current);
    // Setting the caps makes the pipeline renegotiate, so an unchanged wish is left alone. A
    // source that changes size midway sends new caps and comes through here again.
    if (!current || !gst_caps_is_equal(current, want.get()))
        g_object_set(limit.filter, "caps", want.get(), nullptr);
    return GST_PAD_PROBE_OK;
}

// The bus's sync handler, on the posting thread: what PollBus handles wakes
// an idle frame loop; the message stays queued for it.
GstBusSyncReply WakeForMessage(GstBus*, GstMessage* msg, gpointer) {
    const GstMessageType type = GST_MESSAGE_TYPE(msg);
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_WARNING || type == GST_MESSAGE_EOS)
        FrameWake::Post();
    return GST_BUS_PASS;
}

// A file that is missing or unreadable gives an empty string, which Devices takes as the cue to
// ask the driver for the name.
std::string ReadFirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Asks a V4L2 device what it offers, by opening it briefly.
std::string OfferedCaps(const std::string& device) {
    const GstPtr<GstElement> src = MakeElement("v4l2src");
    if (!src)
        return {};
    g_object_set(src.get(), "device", device.c_str(), nullptr);
    std::string text;
    // v4l2src opens its device on the way to READY; before that, its pad can report only what the
    // element supports in general. If the device cannot be opened the text stays empty.
    if (gst_element_set_state(src.get(), GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
        const GstPtr<GstPad> pad(gst_element_get_static_pad(src.get(), "src"));
        if (const GstPtr<GstCaps> caps(gst_pad_query_caps(pad.get(), nullptr)); caps)
            text = GstPtr<char>(gst_caps_to_string(caps.get())).get();
    }
    // Closes the device again, so that the pipeline's own v4l2src can open it, and leaves the
    // element in the state it must be in before its last reference goes.
    gst_element_set_state(src.get(), GST_STATE_NULL);
    return text;
}

} // namespace

// The rate is held to 1..120, so a request of 0 becomes 1 and PicturePeriod never divides by zero.
// The texture object is made once here and later refilled, so holders of the pointer keep seeing
// the current picture.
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
    // The appsink callback holds a bare pointer to this feed, so the streaming threads must have
    // ended before any member is destroyed.
    ReleasePipeline();
    // m_runtime may point to a runtime that is gone by now, so it is compared with the living one
    // before it is used.
    if (m_runtime && Runtime::Exists() && &Runtime::Get() == m_runtime)
        m_runtime->RemoveFrameService(this);
}

int CameraFeed::LivePipelines() {
    return g_livePipelines.load();
}

std::vector<CameraDeviceInfo> CameraFeed::Devices(const std::string& folder) {
    std::vector<CameraDeviceInfo> out;
    std::error_code ec;
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Lets "video0" and "video12" through, but not "video" alone or "video0a".
        if (name.rfind("video", 0) != 0 || name.size() == 5 ||
            !std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        CameraDeviceInfo info;
        info.path = entry.path().string();
        info.name = ReadFirstLine(std::filesystem::path("/sys/class/video4linux") / name / "name");
        const int fd = ::open(info.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A node that cannot be opened, for lack of permission for instance, is still listed, with
        // canCapture left false.
        if (fd >= 0) {
            v4l2_capability cap{};
            if (::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
                // One driver can own several nodes: capabilities describes the whole device,
                // device_caps this node. Where the driver fills in the second, it is what tells a
                // capture node from its metadata sibling.
                const std::uint32_t caps =
                    (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
                info.canCapture = (caps & V4L2_CAP_VIDEO_CAPTURE) != 0;
                if (info.name.empty())
                    info.name = reinterpret_cast<const char*>(cap.card);
            }
            ::close(fd);
        }
        out.push_back(std::move(info));
    }
    // Shorter paths first puts "/dev/video2" before "/dev/video10", which plain text order would
    // turn round.
    std::sort(out.begin(), out.end(), [](const CameraDeviceInfo& a, const CameraDeviceInfo& b) {
        return a.path.size() != b.path.size() ? a.path.size() < b.path.size() : a.path < b.path;
    });
    return out;
}

// Leaves m_pipeline alone: a caller whose pipeline is running must release it afterwards, as Play
// and PollBus do. Clearing m_playing is also how Play learns that PollBus has already reported a
// failure.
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
    m_pictureShownAt.reset(); // a picture file shows again once it is decoded again
    // A feed made before the runtime existed registers now; without that, nothing would call
    // OnFrameBegin for it.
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
        // There is nothing to start for a pushed source: opening the gate lets PushFrame and
        // PushSameFrame fill the slot.
        m_accepting = true;
        m_playing = true;
        return;
    case eCameraSourceKind::Device:
    case eCameraSourceKind::ImageFile:
    case eCameraSourceKind::VideoFile:
        break;
    }
    std::error_code ec;
    if (!std::filesystem::exists(m_source.path, ec)) {
        Fail("camera: " + m_source.Describe() + " not found");
        return;
    }
    // After a Stop the old pipeline is still there in the NULL state and is started again; after a
    // failure, or once a picture file was shown, it is gone and a new one is built.
    if (!m_pipeline && !BuildPipeline())
        return;
    // Both flags go up before the state change, because the streaming thread can deliver its first
    // frame before that call returns, and Deliver drops frames while the gate is shut.
    m_accepting = true;
    m_playing = true;
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        PollBus(); // picks up the element's own error text, if it posted one
        // Still playing means that PollBus found no error message, so a general text is used. If
        // it did find one, it has also released the pipeline, and the release below does nothing.
        if (m_playing)
            Fail("camera: " + m_source.Describe() + " could not start");
        ReleasePipeline();
        return;
    }
    Log::Info("camera: playing " + m_source.Describe());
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
    // Done with the lock released: a streaming thread may be waiting for m_slotMutex in Deliver,
    // and waiting here for that thread while holding the lock would never end. The pipeline is
    // kept for the next Play.
    if (m_pipeline)
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL); // waits for the streaming threads
    std::lock_guard lock(m_slotMutex);
    // With sequence 7 in the slot and 6 taken, 7 now counts as taken, so the next Play waits for
    // sequence 8.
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
    const auto& pixels = m_texture->Pixels();
    out.assign(pixels.begin(), pixels.end());
}

// Runs on the streaming thread. It returns OK even for a sample it cannot use, so one bad frame is
// skipped and the stream goes on.
int CameraFeed::OnNewSample(GstAppSink* sink, void* user) {
    auto* self = static_cast<CameraFeed*>(user);
    const GstPtr<GstSample> sample(gst_app_sink_pull_sample(sink));
    // Appsink gives no sample once the stream has ended or the sink is stopping.
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    GstCaps* caps = gst_sample_get_caps(sample.get());
    if (buffer && caps && gst_video_info_from_caps(&info, caps) &&
        GST_VIDEO_INFO_FORMAT(&info) == GST_VIDEO_FORMAT_RGBA) {
        GstVideoFrame frame;
        if (gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            // The plane's memory is valid only while the frame is mapped, so Deliver has to copy
            // it before the unmap. The stride goes along because rows may be padded beyond width *
            // 4 bytes.
            self->Deliver(GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                          static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                          GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
            gst_video_frame_unmap(&frame);
        }
    }
    return GST_FLOW_OK;
}

void CameraFeed::OnFrameBegin() {
    m_didUpdate = false;
    // Comes before the check of m_playing because PollBus can fail the feed and release its
    // pipeline.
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
            if (m_slot.repeats != m_takenRepeats) {
                // The same picture pushed again: a frame, nothing to copy.
                m_takenRepeats = m_slot.repeats;
                // Several repeats pushed since the last frame step count as one frame, since the
                // whole difference is taken at once.
                ++m_framesTaken;
                m_didUpdate = true;
                return;
            }
            // A picture file shows its picture again, as a camera looking at
            // it would, at the frame rate: nothing to copy or upload.
            if (picture && m_pictureShownAt && now - *m_pictureShownAt >= PicturePeriod()) {
                *m_pictureShownAt +=
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(PicturePeriod());
                // At a period of 33.3 ms, a step 40 ms after the last showing moves the mark to
                // 33.3, so the next repeat is due at 66.7 and the average rate holds. A step after
                // 100 ms would leave the mark 66.7 ms behind, so it restarts from now instead of
                // catching up in a burst.
                if (now - *m_pictureShownAt >= PicturePeriod())
                    m_pictureShownAt = now; // far behind (the loop slept): from now on
                ++m_framesTaken;
                m_didUpdate = true;
            }
            return;
        }
        // A new picture also settles any repeats pushed around it, so they do not count as another
        // frame in the next step.
        m_takenSequence = m_slot.sequence;
        m_takenRepeats = m_slot.repeats;
        width = m_slot.width;
        height = m_slot.height;
        // Swapping keeps the lock short: no pixels are copied while a producer may be waiting.
        std::swap(m_slot.rgba, m_spare);
    }
    // m_spare now holds the new picture; the texture's old pixels go back to
    // the slot for the next frame, so steady capture allocates nothing.
    if (width == m_texture->Width() && height == m_texture->Height()) {
        std::swap(m_texture->MutablePixels(), m_spare);
    } else {
        // The size changed, so the texture takes over the buffer along with the new measures. Its
        // old pixels do not come back for reuse, and the next frame needs a new allocation.
        m_texture->SetPixels(width, height, std::move(m_spare));
        m_spare = {};
    }
    ++m_framesTaken;
    ++m_picturesCopied;
    m_didUpdate = true;
    if (picture) {
        // The picture is in: the decoder and its full-size buffers go.
        m_pictureShownAt = now;
        // m_playing stays true, so later frame steps still reach the repeat branch above, without
        // a pipeline to poll. The slot's lock is already released here, as the wait for the
        // streaming threads requires.
        ReleasePipeline();
        // For a picture file m_spare was empty before the swap, so the slot holds no pixels either
        // and the texture keeps the one copy.
        m_spare = {};
    }
}

// A requested rate of 60 is cut to 30 and gives 1/30 s; a rate of 10 gives 0.1 s.
std::chrono::duration<double> CameraFeed::PicturePeriod() const {
    return std::chrono::duration<double>(1.0 / std::min(m_requestedFps, kMaxPictureFps));
}

// Works on local pointers and fills m_pipeline last, so an early return leaves no half-built
// pipeline for Play to reuse.
bool CameraFeed::BuildPipeline() {
    std::string error;
    if (!EnsureGstInit(&error)) {
        Fail("camera: " + error);
        return false;
    }
    const bool device = m_source.kind == eCameraSourceKind::Device;

    GstPtr<GstElement> pipeline = Sink(gst_pipeline_new("camera"));
    const GstPtr<GstElement> src = MakeElement(device ? "v4l2src" : "filesrc", "source");
    const GstPtr<GstElement> modeFilter = device ? MakeElement("capsfilter", "mode") : nullptr;
    const GstPtr<GstElement> decode = MakeElement("decodebin", "decode");
    const GstPtr<GstElement> scale = MakeElement("videoscale", "scale");
    const GstPtr<GstElement> sizeFilter = MakeElement("capsfilter", "size");
    const GstPtr<GstElement> convert = MakeElement("videoconvert", "convert");
    const GstPtr<GstElement> rgbaFilter = MakeElement("capsfilter", "rgba");
    const GstPtr<GstElement> sink = MakeElement("appsink", "sink");
    if (!pipeline || !src || (device && !modeFilter) || !decode || !scale || !sizeFilter || !convert ||
        !rgbaFilter || !sink) {
        Fail(
            "camera: a GStreamer element is missing (v4l2src, decodebin, videoscale, videoconvert, appsink)");
        return false;
    }

    if (device) {
        g_object_set(src.get(), "device", m_source.path.c_str(), nullptr);
        // The device is opened and closed for this question before the pipeline opens it. If no
        // mode is chosen, the mode filter keeps its default of accepting anything and the device
        // settles its own format.
        const auto mode = CameraMode::Choose(OfferedCaps(m_source.path), m_requestedWidth, m_requestedHeight,
                                             m_requestedFps);
        if (mode) {
            g_object_set(modeFilter.get(), "caps", CapsFromString(mode->Caps().c_str()).get(), nullptr);
            Log::Info("camera: " + m_source.path + " mode " + mode->Caps());
        }
    } else {
        g_object_set(src.get(), "location", m_source.path.c_str(), nullptr);
    }
    // Decode the picture track only; other streams are left undecoded.
    g_object_set(decode.get(), "caps", CapsFromString("video/x-raw(ANY)").get(), "expose-all-streams", FALSE,
                 nullptr);
    g_object_set(rgbaFilter.get(), "caps", CapsFromString("video/x-raw,format=RGBA").get(), nullptr);
    // One frame of queue, the newest kept; files are paced by the clock.
    g_object_set(sink.get(), "max-buffers", 1u, "drop", TRUE, "sync", device ? FALSE : TRUE, "emit-signals",
                 FALSE, nullptr);
    // Appsink copies this struct, so it may live on the stack. The lambda turns the int of
    // OnNewSample, declared that way to keep GStreamer's types out of the header, into a flow
    // result.
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* s, gpointer self) -> GstFlowReturn {
        return static_cast<GstFlowReturn>(OnNewSample(s, self));
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, this, nullptr);

    // Elements must share a bin before they can be linked. For a file modeFilter is null and is
    // passed over.
    for (const GstPtr<GstElement>* e :
         {&src, &modeFilter, &decode, &scale, &sizeFilter, &convert, &rgbaFilter, &sink})
        if (*e)
            gst_bin_add(GST_BIN(pipeline.get()), e->get());
    // The chain is linked in two halves, because decodebin has no output pad until it has looked
    // at the stream; OnDecodedPad closes the gap at run time.
    bool linked = device ? gst_element_link_many(src.get(), modeFilter.get(), decode.get(), nullptr)
                         : gst_element_link(src.get(), decode.get());
    linked = linked && gst_element_link_many(scale.get(), sizeFilter.get(), convert.get(), rgbaFilter.get(),
                                             sink.get(), nullptr);
    if (!linked) {
        Fail("camera: could not link the pipeline for " + m_source.Describe());
        return false;
    }
    // Connected while the pipeline is still in NULL, so no pad can appear unnoticed. The scaler
    // goes along as a bare pointer, which holds because it lives in the same pipeline as
    // decodebin.
    g_signal_connect(decode.get(), "pad-added", G_CALLBACK(OnDecodedPad), scale.get());
    g_signal_connect(decode.get(), "no-more-pads", G_CALLBACK(OnNoMorePads), scale.get());
    // A source bigger than asked for is scaled down before anything copies it.
    g_object_set(sizeFilter.get(), "caps", GstPtr<GstCaps>(gst_caps_new_empty_simple("video/x-raw")).get(),
                 nullptr);
    // Owned by the probe from here on: the function passed with it deletes it when the probe goes
    // away with its pad.
    auto* limit = new SizeLimit{sizeFilter.get(), m_requestedWidth, m_requestedHeight};
    gst_pad_add_probe(GstPtr<GstPad>(gst_element_get_static_pad(scale.get(), "sink")).get(),
                      GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnScalerCaps, limit,
                      [](gpointer p) { delete static_cast<SizeLimit*>(p); });
    gst_bus_set_sync_handler(GstPtr<GstBus>(gst_element_get_bus(pipeline.get())).get(), WakeForMessage,
                             nullptr, nullptr);

    m_pipeline = std::move(pipeline);
    ++g_livePipelines;
    return true;
}

// Does nothing when there is no pipeline, so callers need not check. They must not hold
// m_slotMutex, which a streaming thread may need in order to finish.
void CameraFeed::ReleasePipeline() {
    if (!m_pipeline)
        return;
    // Going to NULL joins the streaming threads, so no callback runs after it.
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    gst_bus_set_sync_handler(GstPtr<GstBus>(gst_element_get_bus(m_pipeline.get())).get(), nullptr, nullptr,
                             nullptr);
    m_pipeline.reset();
    --g_livePipelines;
}

// Needs a pipeline, which both callers make sure of. A failure is noted and acted on after the
// loop, since releasing the pipeline inside it would pull it away from the messages still being
// read.
void CameraFeed::PollBus() {
    const GstPtr<GstBus> bus(gst_element_get_bus(m_pipeline.get()));
    const auto kinds = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING | GST_MESSAGE_EOS);
    bool failed = false;
    std::string failure;
    while (const GstPtr<GstMessage> msg{gst_bus_pop_filtered(bus.get(), kinds)}) {
        switch (GST_MESSAGE_TYPE(msg.get())) {
        case GST_MESSAGE_ERROR: {
            GError* err = nullptr;
            gst_message_parse_error(msg.get(), &err, nullptr);
            const std::string text = TakeErrorText(err, "error");
            // Of several errors the first one's text is kept.
            if (!failed)
                failure = "camera: " + m_source.Describe() + ": " + text;
            failed = true;
            break;
        }
        case GST_MESSAGE_WARNING: {
            GError* err = nullptr;
            gst_message_parse_warning(msg.get(), &err, nullptr);
            Log::Warning("camera: " + TakeErrorText(err, "warning"));
            break;
        }
        case GST_MESSAGE_EOS:
            // The flushing seek clears the end-of-stream state, so data flows again without the
            // pipeline being taken down and rebuilt. A failed seek is treated like any other
            // error.
            if (m_source.kind == eCameraSourceKind::VideoFile && m_playing) {
                // Looped: back to the start, as a camera that never ends.
                if (!gst_element_seek_simple(
                        m_pipeline.get(), GST_FORMAT_TIME,
                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0)) {
                    failed = true;
                    failure = "camera: " + m_source.Describe() + " could not loop";
                }
            } else if (m_playing && m_source.kind != eCameraSourceKind::ImageFile) {
                // (A picture file ends after its one picture, which is then shown on.)
                failed = true;
                failure = "camera: " + m_source.Describe() + " stopped delivering pictures";
            }
            break;
        default:
            break;
        }
    }
    if (failed) {
        // Fail clears m_playing, which makes OnFrameBegin return before it touches the slot.
        Fail(failure);
        ReleasePipeline(); // the next Play() builds a fresh one
    }
}

} // namespace engine
