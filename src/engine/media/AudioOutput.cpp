#include "engine/media/AudioOutput.h"

#include "engine/core/Log.h"
#include "engine/media/AudioCapture.h"
#include "engine/media/GstInit.h"
#include "engine/media/GstPtr.h"

#include <gst/gst.h>

#include <cstring>

namespace engine {

namespace {

std::shared_ptr<AudioCapture>& InstalledCapture() {
    static std::shared_ptr<AudioCapture> capture;
    return capture;
}

// autoaudiosink falls back to a fake sink of its own when nothing real
// works, so reaching READY is not enough: look at what it picked.
bool ProbeSystemDevice() {
    if (!EnsureGstInit())
        return false;
    const GstPtr<GstElement> sink = MakeElement("autoaudiosink");
    if (!sink)
        return false;
    bool real = false;
    if (gst_element_set_state(sink.get(), GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
        const GstPtr<GstIterator> it(gst_bin_iterate_elements(GST_BIN(sink.get())));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it.get(), &item) == GST_ITERATOR_OK) {
            auto* child = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* factory = gst_element_get_factory(child);
            const char* name = factory ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : "";
            if (std::strcmp(name, "fakesink") != 0)
                real = true;
            g_value_reset(&item);
        }
        g_value_unset(&item);
    }
    gst_element_set_state(sink.get(), GST_STATE_NULL);
    Log::Info(real ? "Audio: playing to the system's sound device"
                   : "Audio: no sound device; video sound is discarded");
    return real;
}

} // namespace

bool AudioOutput::HasSystemDevice() {
    static const bool has = ProbeSystemDevice();
    return has;
}

eAudioOutput AudioOutput::Current() {
    if (InstalledCapture())
        return eAudioOutput::Capture;
    return HasSystemDevice() ? eAudioOutput::SystemDevice : eAudioOutput::Discard;
}

void AudioOutput::SetCapture(std::shared_ptr<AudioCapture> capture) {
    InstalledCapture() = std::move(capture);
}

const std::shared_ptr<AudioCapture>& AudioOutput::Capture() {
    return InstalledCapture();
}

} // namespace engine
