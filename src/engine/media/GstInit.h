#pragma once
// GstInit: initialises GStreamer once per process, on first use, from any
// thread. Later calls return the first call's outcome at once.

#include <string>

namespace engine {

// True when GStreamer is usable; otherwise `error` (if given) says why.
bool EnsureGstInit(std::string* error = nullptr);

} // namespace engine
