#include "Muxer.h"

#include "ChildProcess.h"
#include "MediaProbe.h"
#include "SameBytes.h"

#include "engine/io/ImageCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace publish {

namespace {

constexpr const char* kTrackTitles[4] = {"Russian", "Uzbek", "English", "Japanese"};
constexpr const char* kLanguageKeys[4] = {"ru", "uz", "en", "jp"};

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

bool IsStillImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> head(16);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return engine::ImageCodec::DetectFormat(head) != engine::eImageFormat::Unknown;
}

// ffmpeg's muxer for the output's extension; empty for one it should not guess.
std::string FormatFor(const std::filesystem::path& out) {
    const std::string ext = out.extension().string();
    if (ext == ".mp4" || ext == ".m4v")
        return "mp4";
    if (ext == ".mov")
        return "mov";
    if (ext == ".mkv")
        return "matroska";
    if (ext == ".webm")
        return "webm";
    return {};
}

// "file:" keeps ffmpeg from reading a name as a protocol or an option.
std::string FileArg(const std::filesystem::path& p) {
    std::error_code ec;
    return "file:" + std::filesystem::absolute(p, ec).string();
}

} // namespace

bool Muxer::Mux(const MuxInput& input, const std::string& out, MediaProbe& probe, std::string* error,
                bool* unchanged, std::vector<std::string>* warnings) {
    if (unchanged)
        *unchanged = false;
    auto fail = [&](std::string text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    if (input.audio.size() < 3 || input.audio.size() > 4)
        return fail("a video needs 3 or 4 audio files (ru, uz, en, jp), not " +
                    std::to_string(input.audio.size()));
    const std::filesystem::path target(out);
    const std::string format = FormatFor(target);
    if (format.empty())
        return fail(target.filename().string() + ": name the video .mp4, .m4v, .mov, .mkv or .webm");

    const bool still = IsStillImage(input.picture);
    std::vector<double> lengths; // of the audio files, in order
    for (const std::string& audio : input.audio) {
        std::string why;
        const auto media = probe.Probe(audio, &why);
        if (!media)
            return fail(audio + ": " + why);
        lengths.push_back(media->seconds);
    }
    double seconds = 0;
    if (still) {
        seconds = *std::max_element(lengths.begin(), lengths.end());
        if (seconds <= 0)
            return fail("the audio files give no duration for the still picture " + input.picture);
    } else {
        std::string why;
        const auto media = probe.Probe(input.picture, &why);
        if (!media)
            return fail(input.picture + ": " + why);
        seconds = media->seconds;
    }
    // A still picture lasts as long as the longest audio; a video's picture as long as it is.
    if (warnings && seconds > 0) {
        std::string audio;
        bool differ = false;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            differ = differ || std::abs(lengths[i] - seconds) > kLengthToleranceSeconds;
            audio += std::string(i ? ", " : "") + Seconds(lengths[i]) + " (" + kLanguageKeys[i] + ")";
        }
        if (differ)
            warnings->push_back(
                target.filename().string() + ": the picture lasts " + Seconds(seconds) + " and the audio " +
                audio + (still ? " (the picture is shown for the longest)" : "") +
                ": in a language whose audio is shorter the picture goes on without sound, and where it is "
                "longer the sound goes on after the picture has ended");
    }

    const char* program = std::getenv("FFMPEG");
    std::vector<std::string> argv{
        program && *program ? program : "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    if (still)
        argv.insert(argv.end(), {"-loop", "1", "-framerate", "25"});
    argv.insert(argv.end(), {"-i", FileArg(input.picture)});
    for (const std::string& audio : input.audio)
        argv.insert(argv.end(), {"-i", FileArg(audio)});
    argv.insert(argv.end(), {"-map", "0:v:0"});
    for (std::size_t i = 0; i < input.audio.size(); ++i)
        argv.insert(argv.end(), {"-map", std::to_string(i + 1) + ":a:0"});
    if (still) {
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.3f", seconds);
        argv.insert(argv.end(), {"-c:v", "libx264", "-tune", "stillimage", "-pix_fmt", "yuv420p", "-vf",
                                 "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-r", "25", "-t", duration});
    } else {
        argv.insert(argv.end(), {"-c:v", "copy"});
    }
    argv.insert(argv.end(), {"-c:a", format == "webm" ? "libopus" : "aac", "-b:a", "128k"});
    for (std::size_t i = 0; i < input.audio.size(); ++i) {
        const std::string stream = "s:a:" + std::to_string(i);
        argv.insert(argv.end(), {"-metadata:" + stream, std::string("language=") + kLanguageTags[i],
                                 "-metadata:" + stream, std::string("title=") + kTrackTitles[i],
                                 "-disposition:a:" + std::to_string(i), i == 0 ? "default" : "0"});
    }
    if (format == "mp4" || format == "mov")
        argv.insert(argv.end(), {"-movflags", "+faststart"});

    const std::filesystem::path partial =
        target.parent_path() / ("." + target.filename().string() + ".partial");
    argv.insert(argv.end(), {"-f", format, FileArg(partial)});
    const ChildResult run = ChildProcess::Run(argv);
    std::error_code ec;
    if (!run.Succeeded()) {
        std::filesystem::remove(partial, ec);
        std::string text = run.error;
        if (!run.output.empty())
            text += ": " + run.output.substr(0, run.output.find_last_not_of("\n") + 1);
        return fail("muxing " + target.filename().string() + " failed: " + text);
    }
    if (SameBytes(partial, target)) {
        std::filesystem::remove(partial, ec);
        if (unchanged)
            *unchanged = true;
        return true;
    }
    std::filesystem::rename(partial, target, ec);
    if (ec) {
        const std::string why = ec.message();
        std::filesystem::remove(partial, ec);
        return fail("cannot write " + out + ": " + why);
    }
    return true;
}

} // namespace publish
