#pragma once
// Muxer: makes one video from a picture file and one audio file per
// language, with the audio tracks in the order the app plays them (Russian,
// Uzbek, English, then Japanese) and each tagged with its language, so the
// app's track choice and any player's language menu agree.
//
// The picture is a video (its picture stream is copied as it is) or a still
// image (PNG or JPEG, shown for as long as the longest audio track). The
// audio is encoded as AAC. The work is done by the ffmpeg program, run as a
// child process with an argument vector (the FFMPEG environment variable may
// name another ffmpeg). The result is written under a temporary name and
// renamed, so `out` is either the old file or the whole new one.

#include "MediaProbe.h"
#include <string>
#include <vector>

namespace publish {

struct MuxInput {
    std::string picture;
    std::vector<std::string> audio; // ru, uz, en, and jp when there are four
};

class Muxer {
  public:
    // ISO 639-2 tags written into the file, in track order.
    static constexpr const char* kLanguageTags[4] = {"rus", "uzb", "eng", "jpn"};

    // Audio and picture lengths further apart than this make a warning.
    static constexpr double kLengthToleranceSeconds = 0.25;

    // `unchanged`, when given, is set when `out` already held exactly what the
    // mux made; the file is then left as it was. `warnings`, when given, gets
    // what the video is made with but plays less well than it should (audio
    // and picture of different lengths).
    static bool Mux(const MuxInput& input, const std::string& out, MediaProbe& probe, std::string* error,
                    bool* unchanged = nullptr, std::vector<std::string>* warnings = nullptr);
};

} // namespace publish
