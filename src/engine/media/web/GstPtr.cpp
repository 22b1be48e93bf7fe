// No GStreamer object is ever made on the page (GstInit.cpp beside this
// file): the handles stay empty, so their deleters have nothing to drop.

#include "engine/media/GstPtr.h"

namespace engine {

void GstUnref::operator()(GstElement*) const {}
void GstUnref::operator()(GstBus*) const {}
void GstUnref::operator()(GstPad*) const {}
void GstUnref::operator()(GstCaps*) const {}
void GstUnref::operator()(GstSample*) const {}
void GstUnref::operator()(GstMessage*) const {}
void GstUnref::operator()(GstStructure*) const {}
void GstUnref::operator()(GstIterator*) const {}
void GstUnref::operator()(GError*) const {}
void GstUnref::operator()(char*) const {}
void GObjectUnref::operator()(void*) const {}

GstPtr<GstElement> Sink(GstElement*) {
    return nullptr;
}

GstPtr<GstElement> MakeElement(const char* factory, const char*, std::string* error) {
    if (error)
        *error = std::string("GStreamer element '") + factory + "' is missing";
    return nullptr;
}

GstPtr<GstCaps> CapsFromString(const char*) {
    return nullptr;
}

std::string TakeErrorText(GError*, const char* fallback) {
    return fallback;
}

} // namespace engine
