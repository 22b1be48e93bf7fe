/*
 * Implements the deleters behind GstPtr and GObjectPtr, plus helpers that put raw results into
 * such handles straight away. A unique_ptr never calls its deleter for null, so the deleters do
 * not test for it.
 */
#include "engine/media/GstPtr.h"

#include <gst/gst.h>

namespace engine {

void GstUnref::operator()(GstElement* element) const {
    gst_object_unref(element);
}

void GstUnref::operator()(GstBus* bus) const {
    gst_object_unref(bus);
}

void GstUnref::operator()(GstPad* pad) const {
    gst_object_unref(pad);
}

void GstUnref::operator()(GstCaps* caps) const {
    gst_caps_unref(caps);
}

void GstUnref::operator()(GstSample* sample) const {
    gst_sample_unref(sample);
}

void GstUnref::operator()(GstMessage* message) const {
    gst_message_unref(message);
}

void GstUnref::operator()(GstStructure* structure) const {
    gst_structure_free(structure);
}

void GstUnref::operator()(GstIterator* iterator) const {
    gst_iterator_free(iterator);
}

void GstUnref::operator()(GError* error) const {
    g_error_free(error);
}

void GstUnref::operator()(char* text) const {
    g_free(text);
}

void GObjectUnref::operator()(void* object) const {
    g_object_unref(object);
}

// Null passes through as an empty handle, which is how MakeElement notices a missing element.
GstPtr<GstElement> Sink(GstElement* element) {
    if (element)
        gst_object_ref_sink(element);
    return GstPtr<GstElement>(element);
}

GstPtr<GstElement> MakeElement(const char* factory, const char* name, std::string* error) {
    GstPtr<GstElement> element = Sink(gst_element_factory_make(factory, name));
    // error is written on failure alone; on success it keeps its earlier content.
    if (!element && error)
        *error = std::string("GStreamer element '") + factory + "' is missing";
    return element;
}

GstPtr<GstCaps> CapsFromString(const char* text) {
    return GstPtr<GstCaps>(gst_caps_from_string(text));
}

std::string TakeErrorText(GError* error, const char* fallback) {
    const GstPtr<GError> owned(error);
    // The returned string copies the message before owned goes out of scope and frees the GError
    // that holds it.
    return owned && owned->message ? owned->message : fallback;
}

} // namespace engine
