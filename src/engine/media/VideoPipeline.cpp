#include "engine/media/VideoPipeline.h"

#include "engine/core/FrameWake.h"
#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/media/AudioCapture.h"
#include "engine/media/AudioOutput.h"
#include "engine/media/GstInit.h"
#include "engine/media/GstPtr.h"
#include "engine/render/Texture.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::detail {

namespace {

// playbin's GstPlayFlags (not in a public header).
constexpr guint kPlayFlagVideo = 1u << 0;
constexpr guint kPlayFlagAudio = 1u << 1;

std::atomic<int> g_live{0};
// Pipelines whose streaming threads may still run: destroyed, but not yet
// set to NULL on GStreamer's thread.
std::atomic<int> g_releasing{0};

void OnPlaybinFinalized(gpointer, GObject*) {
    g_live.fetch_sub(1);
}

// Registered with atexit once the first pipeline exists: a process that
// ends while a released pipeline's streaming thread still runs (it may be
// loading a plugin for typefinding) crashes in the C library's shutdown, so
// the exit waits for those threads, a few seconds at most.
void WaitForReleasesAtExit() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_releasing.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The callbacks' user data: a heap copy of the shared pointer, freed by the
// element that holds the callbacks when it goes.
using SharedRef = std::shared_ptr<VideoPipeline::Shared>;

void DeleteSharedRef(gpointer p) {
    delete static_cast<SharedRef*>(p);
}

double ToSeconds(gint64 t) {
    return static_cast<double>(t) / static_cast<double>(GST_SECOND);
}

} // namespace

struct VideoPipeline::Shared {
    std::atomic<bool> alive{true};
    std::atomic<int> wantedAudio{-1};
    std::shared_ptr<AudioCapture> capture;

    // Streaming thread only: the frame being filled.
    std::vector<std::uint8_t> back;

    std::mutex mutex; // guards what follows
    std::vector<std::uint8_t> slot;
    int slotWidth = 0;
    int slotHeight = 0;
    double slotStreamTime = -1.0;
    bool fresh = false;
    VideoFormat format;
};

namespace {

GstFlowReturn TakeVideoSample(GstAppSink* sink, VideoPipeline::Shared& s, bool preroll) {
    const GstPtr<GstSample> sample(preroll ? gst_app_sink_pull_preroll(sink)
                                           : gst_app_sink_pull_sample(sink));
    if (!sample)
        return GST_FLOW_OK;
    if (!s.alive.load())
        return GST_FLOW_FLUSHING;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    GstCaps* caps = gst_sample_get_caps(sample.get());
    GstVideoFrame frame;
    if (!buffer || !caps || !gst_video_info_from_caps(&info, caps) ||
        !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return GST_FLOW_OK;
    const int w = GST_VIDEO_INFO_WIDTH(&info);
    const int h = GST_VIDEO_INFO_HEIGHT(&info);
    // The three planes as the decoder made them, each row without its padding.
    s.back.resize(Texture::I420Bytes(w, h));
    std::uint8_t* out = s.back.data();
    for (int plane = 0; plane < 3; ++plane) {
        const auto row = static_cast<std::size_t>(plane == 0 ? w : (w + 1) / 2);
        const int rows = plane == 0 ? h : (h + 1) / 2;
        const auto stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane));
        const auto* src = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
        if (stride == row) {
            std::memcpy(out, src, row * static_cast<std::size_t>(rows));
        } else {
            for (int y = 0; y < rows; ++y)
                std::memcpy(out + row * static_cast<std::size_t>(y),
                            src + stride * static_cast<std::size_t>(y), row);
        }
        out += row * static_cast<std::size_t>(rows);
    }
    gst_video_frame_unmap(&frame);

    double streamTime = -1.0;
    const GstSegment* segment = gst_sample_get_segment(sample.get());
    if (segment && GST_BUFFER_PTS_IS_VALID(buffer)) {
        const guint64 t = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (t != GST_CLOCK_TIME_NONE)
            streamTime = ToSeconds(static_cast<gint64>(t));
    }
    const double fps = info.fps_d > 0 ? static_cast<double>(info.fps_n) / info.fps_d : 0.0;

    {
        std::lock_guard lock(s.mutex);
        std::swap(s.back, s.slot);
        s.slotWidth = w;
        s.slotHeight = h;
        s.slotStreamTime = streamTime;
        s.fresh = true;
        s.format = {w, h, fps};
    }
    FrameWake::Post(); // the frame loop shows it at its next frame
    return GST_FLOW_OK;
}

// The bus's sync handler, on the posting thread: the messages PopMessage
// turns into something wake an idle frame loop; the message stays queued.
GstBusSyncReply WakeForMessage(GstBus*, GstMessage* msg, gpointer) {
    switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_STATE_CHANGED:
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING:
    case GST_MESSAGE_QOS:
    case GST_MESSAGE_BUFFERING:
    case GST_MESSAGE_DURATION_CHANGED:
    case GST_MESSAGE_CLOCK_LOST:
        FrameWake::Post();
        break;
    default:
        break;
    }
    return GST_BUS_PASS;
}

GstFlowReturn OnVideoPreroll(GstAppSink* sink, gpointer user) {
    return TakeVideoSample(sink, **static_cast<SharedRef*>(user), true);
}

GstFlowReturn OnVideoSample(GstAppSink* sink, gpointer user) {
    return TakeVideoSample(sink, **static_cast<SharedRef*>(user), false);
}

GstFlowReturn OnAudioSample(GstAppSink* sink, gpointer user) {
    VideoPipeline::Shared& s = **static_cast<SharedRef*>(user);
    const GstPtr<GstSample> sample(gst_app_sink_pull_sample(sink));
    if (!sample)
        return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    GstAudioInfo info;
    GstMapInfo map;
    if (s.alive.load() && s.capture && buffer &&
        gst_audio_info_from_caps(&info, gst_sample_get_caps(sample.get())) &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int channels = GST_AUDIO_INFO_CHANNELS(&info);
        const std::size_t frames = map.size / (sizeof(std::int16_t) * static_cast<std::size_t>(channels));
        s.capture->Append(reinterpret_cast<const std::int16_t*>(map.data), frames, channels,
                          GST_AUDIO_INFO_RATE(&info));
        gst_buffer_unmap(buffer, &map);
    }
    return GST_FLOW_OK;
}

// playbin tells from its streaming thread each time an audio stream appears;
// switching there means the chosen stream is the one that prerolls.
void OnAudioStreamsChanged(GstElement* playbin, gpointer user) {
    VideoPipeline::Shared& s = **static_cast<SharedRef*>(user);
    const int wanted = s.wantedAudio.load();
    if (!s.alive.load() || wanted < 0)
        return;
    gint count = 0, current = -1;
    g_object_get(playbin, "n-audio", &count, "current-audio", &current, nullptr);
    if (wanted < count && wanted != current)
        g_object_set(playbin, "current-audio", wanted, nullptr);
}

// convert ! resample ! volume ! <output>, with a ghost sink pad; `volume`
// receives the volume stage.
GstPtr<GstElement> MakeAudioBin(const std::shared_ptr<VideoPipeline::Shared>& shared,
                                GstPtr<GstElement>& volume, std::string& error) {
    GstPtr<GstElement> bin = Sink(gst_bin_new("audio-output"));
    const GstPtr<GstElement> convert = MakeElement("audioconvert", nullptr, &error);
    const GstPtr<GstElement> resample = MakeElement("audioresample", nullptr, &error);
    GstPtr<GstElement> level = MakeElement("volume", nullptr, &error);
    GstPtr<GstElement> filter;
    GstPtr<GstElement> sink;
    if (shared->capture) {
        filter = MakeElement("capsfilter", nullptr, &error);
        sink = MakeElement("appsink", nullptr, &error);
        if (filter && sink) {
            g_object_set(
                filter.get(), "caps",
                CapsFromString("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=[1,2]").get(),
                nullptr);
            g_object_set(sink.get(), "sync", TRUE, "enable-last-sample", FALSE, nullptr);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = OnAudioSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, new SharedRef(shared),
                                       DeleteSharedRef);
        }
    } else if (AudioOutput::HasSystemDevice()) {
        sink = MakeElement("autoaudiosink", nullptr, &error);
    } else {
        sink = MakeElement("fakesink", nullptr, &error);
        if (sink)
            g_object_set(sink.get(), "sync", TRUE, nullptr);
    }
    if (!bin || !convert || !resample || !level || !sink || (shared->capture && !filter))
        return nullptr;
    gst_bin_add_many(GST_BIN(bin.get()), convert.get(), resample.get(), level.get(), sink.get(), nullptr);
    if (filter)
        gst_bin_add(GST_BIN(bin.get()), filter.get());
    gst_element_link_many(convert.get(), resample.get(), level.get(), nullptr);
    GstElement* last = level.get();
    if (filter) {
        gst_element_link(last, filter.get());
        last = filter.get();
    }
    gst_element_link(last, sink.get());
    // Silent until the player says what is heard.
    g_object_set(level.get(), "mute", TRUE, nullptr);
    const GstPtr<GstPad> pad(gst_element_get_static_pad(convert.get(), "sink"));
    gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", pad.get()));
    volume = std::move(level);
    return bin;
}

} // namespace

std::string VideoPipeline::ToUri(const std::string& urlOrPath) {
    // The app's "file://" paths are a folder and a name joined as they are
    // (Files): made a real URI here, so that a name with "#", "?", "%" or a
    // space names that file.
    const bool appFilePath = urlOrPath.starts_with("file://");
    if ((!appFilePath && urlOrPath.find("://") != std::string::npos) || !EnsureGstInit())
        return urlOrPath;
    const std::string path = appFilePath ? Files::ToLocalPath(urlOrPath) : urlOrPath;
    GError* err = nullptr;
    const GstPtr<char> uri(gst_filename_to_uri(path.c_str(), &err));
    const GstPtr<GError> failure(err);
    return uri ? std::string(uri.get()) : urlOrPath;
}

std::unique_ptr<VideoPipeline> VideoPipeline::Create(const Options& options, std::string& error) {
    if (!EnsureGstInit(&error))
        return nullptr;
    static const bool exitWaitRegistered = std::atexit(WaitForReleasesAtExit) == 0;
    (void)exitWaitRegistered;
    auto shared = std::make_shared<Shared>();
    shared->capture = options.capture;
    if (!shared->capture && AudioOutput::Current() == eAudioOutput::Capture)
        shared->capture = AudioOutput::Capture();

    GstPtr<GstElement> playbin = MakeElement("playbin", nullptr, &error);
    if (!playbin)
        return nullptr;
    const GstPtr<GstElement> videoSink = MakeElement("appsink", "video-output", &error);
    GstPtr<GstElement> volume;
    const GstPtr<GstElement> audioBin = videoSink ? MakeAudioBin(shared, volume, error) : nullptr;
    if (!videoSink || !audioBin)
        return nullptr;

    // Late frames are dropped (and reported) rather than shown late.
    g_object_set(videoSink.get(), "caps",
                 CapsFromString("video/x-raw,format=I420,pixel-aspect-ratio=1/1").get(), "sync", TRUE, "qos",
                 TRUE, "max-lateness", static_cast<gint64>(40 * GST_MSECOND), "enable-last-sample", FALSE,
                 nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_preroll = OnVideoPreroll;
    callbacks.new_sample = OnVideoSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(videoSink.get()), &callbacks, new SharedRef(shared),
                               DeleteSharedRef);

    g_object_set(playbin.get(), "uri", options.uri.c_str(), "video-sink", videoSink.get(), "audio-sink",
                 audioBin.get(), "flags", kPlayFlagVideo | kPlayFlagAudio, nullptr);
    g_signal_connect_data(
        playbin.get(), "audio-changed", G_CALLBACK(OnAudioStreamsChanged), new SharedRef(shared),
        [](gpointer p, GClosure*) { DeleteSharedRef(p); }, GConnectFlags(0));

    g_live.fetch_add(1);
    g_object_weak_ref(G_OBJECT(playbin.get()), OnPlaybinFinalized, nullptr);

    std::unique_ptr<VideoPipeline> p(new VideoPipeline());
    p->m_bus.reset(gst_element_get_bus(playbin.get()));
    gst_bus_set_sync_handler(p->m_bus.get(), WakeForMessage, nullptr, nullptr);
    p->m_playbin = std::move(playbin);
    p->m_volume = std::move(volume);
    p->m_videoSink.reset(GST_ELEMENT(gst_object_ref(videoSink.get())));
    p->m_shared = std::move(shared);
    return p;
}

void VideoPipeline::SetFrameSize(int width, int height) {
    if (width <= 0 || height <= 0)
        width = height = 0;
    if (width == m_frameWidth && height == m_frameHeight)
        return;
    m_frameWidth = width;
    m_frameHeight = height;
    Log::Info(width > 0 ? "video: frames scaled to " + std::to_string(width) + "x" + std::to_string(height) +
                              " for the renderer"
                        : std::string("video: frames at the video's own size"));
    // The playbin's converter before the sink (videoconvert, videoscale)
    // scales to what the sink takes, once asked to negotiate again.
    std::string caps = "video/x-raw,format=I420,pixel-aspect-ratio=1/1";
    if (width > 0)
        caps += ",width=" + std::to_string(width) + ",height=" + std::to_string(height);
    g_object_set(m_videoSink.get(), "caps", CapsFromString(caps.c_str()).get(), nullptr);
    if (const GstPtr<GstPad> pad{gst_element_get_static_pad(m_videoSink.get(), "sink")})
        gst_pad_push_event(pad.get(), gst_event_new_reconfigure());
}

VideoPipeline::~VideoPipeline() {
    m_shared->alive.store(false);
    gst_bus_set_sync_handler(m_bus.get(), nullptr, nullptr, nullptr);
    gst_bus_set_flushing(m_bus.get(), TRUE);
    m_bus.reset();
    m_volume.reset();
    m_videoSink.reset();
    // Going to NULL joins the streaming threads; that happens off this thread.
    // Our reference to the playbin travels with the call and is dropped after it.
    g_releasing.fetch_add(1);
    GstElement* playbin = m_playbin.release();
    gst_element_call_async(
        playbin,
        [](GstElement* e, gpointer) {
            gst_element_set_state(e, GST_STATE_NULL);
            g_releasing.fetch_sub(1);
        },
        playbin, [](gpointer p) { gst_object_unref(p); });
}

int VideoPipeline::LivePipelines() {
    return g_live.load();
}

bool VideoPipeline::Pause() {
    return gst_element_set_state(m_playbin.get(), GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

bool VideoPipeline::Play() {
    return gst_element_set_state(m_playbin.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool VideoPipeline::Seek(double seconds) {
    const auto t = static_cast<gint64>(std::llround(std::max(0.0, seconds) * GST_SECOND));
    return gst_element_seek_simple(m_playbin.get(), GST_FORMAT_TIME,
                                   GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), t) != FALSE;
}

std::optional<double> VideoPipeline::Position() const {
    gint64 t = 0;
    if (gst_element_query_position(m_playbin.get(), GST_FORMAT_TIME, &t) && t >= 0)
        return ToSeconds(t);
    return std::nullopt;
}

std::optional<double> VideoPipeline::Duration() const {
    gint64 t = 0;
    if (gst_element_query_duration(m_playbin.get(), GST_FORMAT_TIME, &t) && t > 0)
        return ToSeconds(t);
    return std::nullopt;
}

int VideoPipeline::AudioStreamCount() const {
    gint n = 0;
    g_object_get(m_playbin.get(), "n-audio", &n, nullptr);
    return n;
}

int VideoPipeline::VideoStreamCount() const {
    gint n = 0;
    g_object_get(m_playbin.get(), "n-video", &n, nullptr);
    return n;
}

VideoFormat VideoPipeline::Format() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->format;
}

bool VideoPipeline::SelectAudioStream(int index) {
    m_shared->wantedAudio.store(index);
    if (index < 0)
        return false;
    gint count = 0, current = -1;
    g_object_get(m_playbin.get(), "n-audio", &count, "current-audio", &current, nullptr);
    if (index >= count || index == current)
        return false;
    g_object_set(m_playbin.get(), "current-audio", index, nullptr);
    return true;
}

void VideoPipeline::SetVolume(double volume, bool mute) {
    g_object_set(m_volume.get(), "volume", std::clamp(volume, 0.0, 1.0), "mute", mute ? TRUE : FALSE,
                 nullptr);
}

bool VideoPipeline::TakeFrame(Texture& texture, double& streamTime) {
    std::lock_guard lock(m_shared->mutex);
    Shared& s = *m_shared;
    if (!s.fresh)
        return false;
    s.fresh = false;
    streamTime = s.slotStreamTime;
    if (texture.Format() == ePixelFormat::I420 && texture.Width() == s.slotWidth &&
        texture.Height() == s.slotHeight && texture.Pixels().size() == s.slot.size()) {
        // The texture's old pixels go back to be filled again.
        std::swap(texture.MutablePixels(), s.slot);
    } else {
        texture.SetI420(s.slotWidth, s.slotHeight, std::move(s.slot));
        s.slot.clear();
    }
    return true;
}

std::optional<PipelineMessage> VideoPipeline::PopMessage() {
    using eKind = PipelineMessage::eKind;
    while (const GstPtr<GstMessage> owned{gst_bus_pop(m_bus.get())}) {
        GstMessage* msg = owned.get();
        std::optional<PipelineMessage> out;
        switch (GST_MESSAGE_TYPE(msg)) {
        case GST_MESSAGE_ASYNC_DONE:
            out = PipelineMessage{eKind::AsyncDone, {}, {}, 0};
            break;
        case GST_MESSAGE_STATE_CHANGED:
            if (GST_MESSAGE_SRC(msg) == GST_OBJECT(m_playbin.get())) {
                GstState oldState, newState, pending;
                gst_message_parse_state_changed(msg, &oldState, &newState, &pending);
                if (newState == GST_STATE_PLAYING && oldState != GST_STATE_PLAYING)
                    out = PipelineMessage{eKind::Playing, {}, {}, 0};
            }
            break;
        case GST_MESSAGE_EOS:
            out = PipelineMessage{eKind::EndOfStream, {}, {}, 0};
            break;
        case GST_MESSAGE_ERROR: {
            GError* err = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(msg, &err, &debug);
            const GstPtr<char> debugText(debug);
            PipelineMessage m{eKind::Error, TakeErrorText(err, "unknown error"), {}, 0};
            m.detail = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(msg))) + ": " + (debug ? debug : "");
            out = std::move(m);
            break;
        }
        case GST_MESSAGE_WARNING: {
            GError* err = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_warning(msg, &err, &debug);
            const GstPtr<char> debugText(debug);
            Log::Info("VideoPlayer: GStreamer warning: " + TakeErrorText(err, "") + " (" +
                      (debug ? debug : "") + ")");
            break;
        }
        case GST_MESSAGE_QOS:
            // Posted by the video sink for each frame it drops as too late, and
            // by a decoder for each frame it skips to catch up.
            out = PipelineMessage{eKind::FrameDropped, {}, {}, 0};
            break;
        case GST_MESSAGE_BUFFERING: {
            gint percent = 100;
            gst_message_parse_buffering(msg, &percent);
            out = PipelineMessage{eKind::Buffering, {}, {}, percent};
            break;
        }
        case GST_MESSAGE_DURATION_CHANGED:
            out = PipelineMessage{eKind::DurationChanged, {}, {}, 0};
            break;
        case GST_MESSAGE_CLOCK_LOST:
            out = PipelineMessage{eKind::ClockLost, {}, {}, 0};
            break;
        default:
            break;
        }
        if (out)
            return out;
    }
    return std::nullopt;
}

} // namespace engine::detail
