#pragma once
// The generated test videos (tests/media/make-test-videos) and waiting for
// GStreamer pipelines to be let go. Programs that include this get
// BC_TEST_MEDIA_DIR from tests/media/CMakeLists.txt.

#include "engine/media/VideoPlayer.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace testmedia {

// Tones of the test videos' tracks by index.
inline const std::vector<double> kTrackTones{440.0, 660.0, 880.0, 1100.0};

inline std::string Media(const std::string& name) {
    return std::string(BC_TEST_MEDIA_DIR) + "/" + name;
}

// Waits (wall clock, no frames) until every pipeline has been released.
inline bool NoPipelinesWithin(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (engine::VideoPlayer::LivePipelines() > 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace testmedia
