/*
 * Reads the steady clock in seconds, so only differences between calls mean anything.
 */
#include "engine/render/headless/HeadlessBackend.h"

#include <chrono>

namespace engine {

double HeadlessBackend::Now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace engine
