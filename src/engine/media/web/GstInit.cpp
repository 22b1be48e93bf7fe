// GStreamer is not on the page: the web app plays video and reads the
// camera through the browser's own media (the web media backends), and
// its MediaProbe reads MP4 boxes itself. None of them needs a set-up, so
// media is always ready here.

#include "engine/media/GstInit.h"

namespace engine {

bool EnsureGstInit(std::string*) {
    return true;
}

} // namespace engine
