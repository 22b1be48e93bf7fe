#pragma once
// Shared pieces of the publishing tool's tests: a temporary folder per test,
// test icons, and the test videos in the variants the checks must catch
// (made once per run from tests/media's videos, with ffmpeg stream copies).

#include "ChildProcess.h"

#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/testing/TempFolder.h"

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace publishtest {

namespace fs = std::filesystem;

inline const fs::path kTestMedia = BC_TEST_MEDIA_DIR;

inline void Run(const std::vector<std::string>& argv) {
    const auto r = publish::ChildProcess::Run(argv);
    ASSERT_TRUE(r.Succeeded()) << argv.front() << ": " << r.error << "\n" << r.output;
}

// A small PNG or JPEG of one colour.
inline std::vector<std::uint8_t> Icon(int width, int height, bool png = false) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4,
                                   200);
    return png ? engine::ImageCodec::EncodePng(width, height, rgba)
               : engine::ImageCodec::EncodeJpeg(width, height, rgba);
}

inline void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(engine::Files::WriteAllBytes(file.string(), bytes)) << file;
}

inline void WriteText(const fs::path& file, const std::string& text) {
    ASSERT_TRUE(engine::Files::WriteAllText(file.string(), text)) << file;
}

// Test media, made on first use and kept for the run.
class Media {
  public:
    static const Media& Get() {
        static const Media media;
        return media;
    }

    fs::path tracks3 = kTestMedia / "tracks3.mp4"; // ru, uz, en
    fs::path tracks4 = kTestMedia / "tracks4.mp4"; // ru, uz, en, ja
    fs::path twoTracks, swapped, untagged, soundOnly, picture, stillPicture;
    std::vector<fs::path> audio; // ru, uz, en, jp: 1 s tones at 48, 44.1, 32 and 24 kHz
    std::vector<int> audioRates{48000, 44100, 32000, 24000};

  private:
    engine::TempFolder temp{"bc-publish-media"};
    fs::path folder = temp.Path();

    Media() {
        gst_init(nullptr, nullptr);
        const std::string in = tracks3.string();
        auto ffmpeg = [&](std::vector<std::string> args) {
            args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
            Run(args);
        };
        twoTracks = folder / "two_tracks.mp4";
        ffmpeg({"-i", in, "-map", "0:v", "-map", "0:a:0", "-map", "0:a:1", "-c", "copy", twoTracks.string()});
        swapped = folder / "swapped.mp4";
        ffmpeg({"-i", in, "-map", "0:v", "-map", "0:a:1", "-map", "0:a:0", "-map", "0:a:2", "-c", "copy",
                "-metadata:s:a:0", "language=uzb", "-metadata:s:a:1", "language=rus", "-metadata:s:a:2",
                "language=eng", swapped.string()});
        untagged = folder / "untagged.mp4";
        ffmpeg({"-i", in, "-map", "0", "-c", "copy", "-metadata:s:a:0", "language=", "-metadata:s:a:1",
                "language=", "-metadata:s:a:2", "language=", untagged.string()});
        soundOnly = folder / "sound_only.mp4";
        ffmpeg({"-i", in, "-map", "0:a", "-c", "copy", soundOnly.string()});
        picture = folder / "picture.mp4";
        ffmpeg({"-i", in, "-map", "0:v", "-c", "copy", picture.string()});
        stillPicture = folder / "cover.png";
        WriteBytes(stillPicture, Icon(64, 48, /*png=*/true));
        const char* languages[] = {"ru", "uz", "en", "jp"};
        for (int i = 0; i < 4; ++i) {
            audio.push_back(folder / (std::string(languages[i]) + ".wav"));
            ffmpeg({"-f", "lavfi", "-i",
                    "sine=frequency=" + std::to_string(440 + 220 * i) +
                        ":sample_rate=" + std::to_string(audioRates[static_cast<std::size_t>(i)]) +
                        ":duration=1." + std::to_string(i),
                    audio.back().string()});
        }
    }
};

} // namespace publishtest
