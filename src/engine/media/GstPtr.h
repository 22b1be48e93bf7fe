#pragma once
// GstPtr: the one owner of a reference to a GStreamer or GLib object, a
// std::unique_ptr whose deleter drops it the way its type wants
// (gst_object_unref, gst_caps_unref, g_error_free, g_free, ...). Every
// GStreamer object the engine keeps or makes on the way is held by one, so a
// failure anywhere while a pipeline is put together simply returns.
//
// A handle owns a full reference, never a floating one: MakeElement and
// Sink() take the floating reference that GStreamer hands out for new
// elements and bins. Putting an element into a bin, or setting it as an
// element property, gives the bin its own reference; the handle may then go.
//
// GObjectPtr holds a plain GObject (a discoverer and what it finds).

#include <memory>
#include <string>

// GStreamer's and GLib's own declarations, so that users need not include
// their headers.
typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstPad GstPad;
typedef struct _GstCaps GstCaps;
typedef struct _GstSample GstSample;
typedef struct _GstMessage GstMessage;
typedef struct _GstStructure GstStructure;
typedef struct _GstIterator GstIterator;
typedef struct _GError GError;

namespace engine {

struct GstUnref {
    void operator()(GstElement* element) const;
    void operator()(GstBus* bus) const;
    void operator()(GstPad* pad) const;
    void operator()(GstCaps* caps) const;
    void operator()(GstSample* sample) const;
    void operator()(GstMessage* message) const;
    void operator()(GstStructure* structure) const;
    void operator()(GstIterator* iterator) const;
    void operator()(GError* error) const;
    void operator()(char* text) const; // a string GLib allocated
};

template <class T> using GstPtr = std::unique_ptr<T, GstUnref>;

struct GObjectUnref {
    void operator()(void* object) const;
};

template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Owns a newly made element or bin, sinking its floating reference.
GstPtr<GstElement> Sink(GstElement* element);

// A new element of `factory` (named `name`, or by GStreamer when null),
// owned; null when no such element is installed, and then `error` (if
// given) says "GStreamer element '<factory>' is missing".
GstPtr<GstElement> MakeElement(const char* factory, const char* name = nullptr, std::string* error = nullptr);

// Caps from their text form ("video/x-raw,format=RGBA"); null when the text
// is not caps.
GstPtr<GstCaps> CapsFromString(const char* text);

// The message of a GError and lets it go; `fallback` when there is none.
std::string TakeErrorText(GError* error, const char* fallback);

} // namespace engine
