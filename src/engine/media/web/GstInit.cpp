// GStreamer is not on the page: the web app plays video and reads the
// camera through the browser's own media (the web media backends).

#include "engine/media/GstInit.h"

namespace engine {

bool EnsureGstInit(std::string* error) {
    if (error)
        *error = "GStreamer is not available in the browser";
    return false;
}

} // namespace engine
