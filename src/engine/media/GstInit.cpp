#include "engine/media/GstInit.h"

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
        if (!ok)
            failure = std::string("GStreamer could not start: ") + (err ? err->message : "unknown error");
        if (err)
            g_error_free(err);
    });
    if (!ok && error)
        *error = failure;
    return ok;
}

} // namespace engine
