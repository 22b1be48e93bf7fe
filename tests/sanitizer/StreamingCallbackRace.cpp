// A deliberate data race in a GStreamer streaming callback, for the thread
// sanitizer build: an appsink's new-sample callback writes a plain int that
// the main thread then reads, with no lock or ordering atomic between them.
// This is the shape of the engine's own hand-offs (CameraFeed and
// VideoPipeline take their frames in such a callback), so the sanitizer must
// report it under the options and suppressions the media tests run with;
// expect-race fails the test if it does not, which catches a suppression
// broad enough to hide the app's own code on GStreamer's threads.
//
// The sanitizer reports a race only when no happens-before chain joins the
// two accesses, and GStreamer's own locking would often make one (its
// mutexes and wake-up pipes are visible to the sanitizer). So the two
// threads meet through relaxed atomics, which order nothing: the callback
// writes, says so, and holds the streaming thread until the main thread
// has read.

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

int g_samplesSeen = 0; // the racy value

std::atomic<bool> g_written{false};
std::atomic<bool> g_read{false};

// Spins (relaxed loads only) until `flag` is set or ten seconds pass.
bool SpinUntil(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag.load(std::memory_order_relaxed)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

GstFlowReturn CountSampleWithoutSynchronisation(GstAppSink* sink, gpointer) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample)
        gst_sample_unref(sample);
    ++g_samplesSeen; // the streaming thread's side of the race
    if (!g_written.exchange(true, std::memory_order_relaxed))
        SpinUntil(g_read); // the first sample waits for the main thread's read
    return GST_FLOW_OK;
}

} // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    GError* error = nullptr;
    GstElement* pipeline =
        gst_parse_launch("videotestsrc num-buffers=5 ! video/x-raw,format=RGBA,width=32,height=32 ! appsink "
                         "name=sink sync=false",
                         &error);
    if (!pipeline) {
        std::fprintf(stderr, "streaming-race: cannot build the pipeline: %s\n", error ? error->message : "?");
        return 2;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = CountSampleWithoutSynchronisation;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, nullptr, nullptr);
    gst_object_unref(sink);

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    if (!SpinUntil(g_written)) {
        std::fprintf(stderr, "streaming-race: no sample arrived\n");
        return 2;
    }
    const int seen = g_samplesSeen; // the main thread's side of the race
    g_read.store(true, std::memory_order_relaxed);

    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* msg =
        gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    std::printf("streaming-race: the main thread read %d\n", seen);
    return ended ? 0 : 2;
}
