/*
 * Runs gst_init_check a single time under a once_flag and keeps the outcome and error text in
 * statics that later calls only read.
 */
#include "engine/media/GstInit.h"

#include "engine/media/GstPtr.h"

#include <gst/gst.h>

#include <mutex>

namespace engine {

bool EnsureGstInit(std::string* error) {
    static std::once_flag once;
    static bool ok = false;
    static std::string failure;
    std::call_once(once, [] {
        GError* err = nullptr;
        ok = gst_init_check(nullptr, nullptr, &err) != FALSE;
        // Called on success too, because it also frees err.
        const std::string why = TakeErrorText(err, "unknown error");
        if (!ok)
            failure = "GStreamer could not start: " + why;
    });
    if (!ok && error)
        *error = failure;
    return ok;
}

} // namespace engine
