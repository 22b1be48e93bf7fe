// MediaProbe::ReadMp4Boxes, the page's probe: on the generated test videos
// it finds what GStreamer's discoverer finds (picture tracks, audio tracks
// in order with their languages, the duration); on a small MP4 built here
// it reads each field; and it refuses what is not a readable MP4, saying why.

#include "support/TestMedia.h"

#include "engine/media/GstInit.h"
#include "engine/media/MediaProbe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace engine;

namespace {

using Bytes = std::vector<unsigned char>;

void Put(Bytes& out, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

Bytes Box(const std::string& type, const Bytes& body) {
    Bytes out;
    Put(out, body.size() + 8, 4);
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Zeros(std::size_t n) {
    return Bytes(n, 0);
}

// mdhd version 0: flags, two times, timescale, duration, packed language, quality.
Bytes MediaHeader(const std::string& language) {
    Bytes b = Zeros(4 + 8);
    Put(b, 1000, 4);
    Put(b, 2000, 4);
    std::uint64_t packed = 0;
    for (char c : language)
        packed = (packed << 5) | static_cast<std::uint64_t>(c - 0x60);
    Put(b, packed, 2);
    Put(b, 0, 2);
    return Box("mdhd", b);
}

Bytes Handler(const std::string& kind) {
    Bytes b = Zeros(8);
    b.insert(b.end(), kind.begin(), kind.end());
    return Box("hdlr", Join({b, Zeros(12), Bytes{'x', 0}}));
}

// stsd with one AudioSampleEntry "mp4a": channels and rate as given.
Bytes AudioDescription(int channels, int rate) {
    Bytes entry = Zeros(8 + 8); // SampleEntry, reserved
    Put(entry, static_cast<std::uint64_t>(channels), 2);
    Put(entry, 16, 2);
    Put(entry, 0, 4);
    Put(entry, static_cast<std::uint64_t>(rate) << 16, 4);
    Bytes stsd = Zeros(4);
    Put(stsd, 1, 4);
    return Box("stsd", Join({stsd, Box("mp4a", entry)}));
}

Bytes Track(const std::string& kind, const std::string& language, int channels = 0, int rate = 0) {
    Bytes tables = kind == "soun" ? Box("stbl", AudioDescription(channels, rate)) : Box("stbl", {});
    return Box("trak", Box("mdia", Join({MediaHeader(language), Handler(kind), Box("minf", tables)})));
}

// mvhd version 0: flags, two times, timescale, duration, the rest.
Bytes MovieHeader(std::uint64_t scale, std::uint64_t duration) {
    Bytes b = Zeros(4 + 8);
    Put(b, scale, 4);
    Put(b, duration, 4);
    return Box("mvhd", Join({b, Zeros(80)}));
}

Bytes FileType() {
    return Box("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm'});
}

std::string Write(const std::string& name, const Bytes& bytes) {
    const auto path = std::filesystem::temp_directory_path() / ("bc-mp4boxes-" + name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

TEST(Mp4Boxes, AgreesWithTheDiscovererOnTheTestVideos) {
    ASSERT_TRUE(EnsureGstInit());
    MediaProbe discoverer;
    for (const char* name : {"tracks3.mp4", "tracks4.mp4", "long.mp4"}) {
        SCOPED_TRACE(name);
        const std::string path = testmedia::Media(name);
        std::string why;
        const auto boxes = MediaProbe::ReadMp4Boxes(path, &why);
        const auto found = discoverer.Probe(path);
        ASSERT_TRUE(boxes) << why;
        ASSERT_TRUE(found);
        EXPECT_EQ(boxes->videoStreams, found->videoStreams);
        EXPECT_FALSE(boxes->stillImage);
        EXPECT_NEAR(boxes->seconds, found->seconds, 0.1);
        ASSERT_EQ(boxes->audio.size(), found->audio.size());
        for (std::size_t i = 0; i < boxes->audio.size(); ++i) {
            EXPECT_EQ(MediaProbe::NormalisedLanguage(boxes->audio[i].language),
                      MediaProbe::NormalisedLanguage(found->audio[i].language))
                << "track " << i;
            EXPECT_EQ(boxes->audio[i].channels, found->audio[i].channels) << "track " << i;
            EXPECT_EQ(boxes->audio[i].sampleRate, found->audio[i].sampleRate) << "track " << i;
        }
    }
}

TEST(Mp4Boxes, ReadsEachTrackOfABuiltFile) {
    const Bytes movie =
        Box("moov", Join({MovieHeader(600, 1500), Track("vide", "und"), Track("soun", "rus", 2, 48000),
                          Track("soun", "und", 1, 44100), Track("soun", "jpn", 2, 32000)}));
    // The movie box after the media, as a file not made for streaming has it.
    const std::string path = Write("built.mp4", Join({FileType(), Box("mdat", Zeros(1000)), movie}));
    std::string why;
    const auto info = MediaProbe::ReadMp4Boxes(path, &why);
    ASSERT_TRUE(info) << why;
    EXPECT_EQ(info->videoStreams, 1);
    EXPECT_DOUBLE_EQ(info->seconds, 2.5);
    ASSERT_EQ(info->audio.size(), 3u);
    EXPECT_EQ(info->audio[0].language, "rus");
    EXPECT_EQ(info->audio[1].language, ""); // "und": no language
    EXPECT_EQ(info->audio[2].language, "jpn");
    EXPECT_EQ(info->audio[0].codec, "MPEG-4 AAC");
    EXPECT_EQ(info->audio[0].channels, 2);
    EXPECT_EQ(info->audio[1].channels, 1);
    EXPECT_EQ(info->audio[0].sampleRate, 48000);
    EXPECT_EQ(info->audio[2].sampleRate, 32000);
}

TEST(Mp4Boxes, RefusesWhatIsNotAReadableMp4) {
    const Bytes movie = Box("moov", Join({MovieHeader(600, 1500), Track("vide", "und")}));
    Bytes cutMovie = Join({FileType(), movie});
    cutMovie.resize(cutMovie.size() - 10);
    Bytes badChild =
        Join({FileType(), Box("moov", Join({MovieHeader(600, 1500), Bytes{0, 0, 0, 0x7f, 't', 'r'}}))});
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"not an MP4", Bytes(64, 7), "not an MP4"},
        {"empty", {}, "not an MP4"},
        {"no movie box", Join({FileType(), Box("mdat", Zeros(100))}), "no movie box"},
        {"movie box cut short", cutMovie, "runs past the end"},
        {"a box inside the movie box runs past it", badChild, "malformed"},
        {"no tracks", Join({FileType(), Box("moov", MovieHeader(600, 1500))}), "no picture or sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(MediaProbe::ReadMp4Boxes(Write("bad.mp4", c.bytes), &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    std::string why;
    EXPECT_FALSE(MediaProbe::ReadMp4Boxes("/nonexistent/video.mp4", &why));
    EXPECT_EQ(why, "it cannot be read");
}

} // namespace
