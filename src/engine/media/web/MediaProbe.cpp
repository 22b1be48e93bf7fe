// MediaProbe on the page: GStreamer's discoverer is not there, so the probe
// reads an MP4's own boxes (ISO base media: what the web player plays): the
// movie header for the duration, and each track's handler, media header
// (language) and first sample description (codec, channels, rate), in the
// file's track order. Other containers are not media the page can play.
// The top-level box check (MediaBoxes.cpp) is the desktop's.

#include "engine/media/MediaProbe.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

namespace {

// The most bytes of a movie box read into memory (its sample tables grow
// with the length of the video: a few MB for hours).
constexpr std::uint64_t kMaxMovieBytes = 64ull * 1024 * 1024;

std::uint64_t BigEndian(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

struct Box {
    std::string type;
    const unsigned char* body = nullptr;
    std::uint64_t size = 0; // of the body
};

// The boxes laid one after another in [p, p + n); false when one runs past the end.
bool Children(const unsigned char* p, std::uint64_t n, std::vector<Box>& out) {
    std::uint64_t at = 0;
    while (at + 8 <= n) {
        std::uint64_t length = BigEndian(p + at, 4);
        std::uint64_t header = 8;
        if (length == 1) {
            if (at + 16 > n)
                return false;
            length = BigEndian(p + at + 8, 8);
            header = 16;
        } else if (length == 0) {
            length = n - at;
        }
        if (length < header || length > n - at)
            return false;
        out.push_back(
            {std::string(reinterpret_cast<const char*>(p + at + 4), 4), p + at + header, length - header});
        at += length;
    }
    return true;
}

const Box* Find(const std::vector<Box>& boxes, std::string_view type) {
    for (const Box& b : boxes)
        if (b.type == type)
            return &b;
    return nullptr;
}

std::vector<Box> ChildrenOf(const Box* box) {
    std::vector<Box> out;
    if (box)
        Children(box->body, box->size, out);
    return out;
}

// mdhd's packed ISO 639-2/T code (three letters, 5 bits each), or "" for
// none ("und") or a malformed one.
std::string PackedLanguage(std::uint64_t packed) {
    std::string code;
    for (int shift = 10; shift >= 0; shift -= 5) {
        const auto c = static_cast<char>(((packed >> shift) & 0x1f) + 0x60);
        if (c < 'a' || c > 'z')
            return {};
        code += c;
    }
    return code == "und" ? "" : code;
}

std::string CodecName(const std::string& fourcc) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kNames{{
        {"mp4a", "MPEG-4 AAC"},
        {"avc1", "H.264"},
        {"avc3", "H.264"},
        {"hev1", "H.265"},
        {"hvc1", "H.265"},
        {"vp09", "VP9"},
        {"av01", "AV1"},
        {"Opus", "Opus"},
    }};
    for (const auto& [four, name] : kNames)
        if (fourcc == four)
            return std::string(name);
    return fourcc;
}

} // namespace

MediaProbe::MediaProbe(int) {
    // The page's probe needs no decoder: `discoverer` stays empty, and
    // IsReady() tells so only for the desktop's discoverer.
}

MediaProbe::~MediaProbe() = default;

std::optional<MediaInfo> MediaProbe::Probe(const std::string& path, std::string* why) {
    auto fail = [&](std::string text) -> std::optional<MediaInfo> {
        if (why)
            *why = std::move(text);
        return std::nullopt;
    };
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!in || ec)
        return fail("it cannot be read");
    // The movie box among the top-level boxes (read head by head).
    std::uint64_t at = 0, movieAt = 0, movieSize = 0;
    bool first = true;
    while (at + 8 <= size) {
        unsigned char head[16];
        in.seekg(static_cast<std::streamoff>(at));
        const std::uint64_t avail = std::min<std::uint64_t>(16, size - at);
        if (!in.read(reinterpret_cast<char*>(head), static_cast<std::streamsize>(avail)))
            return fail("it cannot be read");
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (first && type != "ftyp")
            return fail("not an MP4 video (the browser's probe reads MP4 only)");
        first = false;
        std::uint64_t length = BigEndian(head, 4), header = 8;
        if (length == 1) {
            if (avail < 16)
                return fail("it ends inside a box header");
            length = BigEndian(head + 8, 8);
            header = 16;
        } else if (length == 0) {
            length = size - at;
        }
        if (length < header || length > size - at)
            return fail("its \"" + type + "\" box runs past the end of the file");
        if (type == "moov") {
            movieAt = at + header;
            movieSize = length - header;
            break;
        }
        at += length;
    }
    if (first)
        return fail("not an MP4 video (the browser's probe reads MP4 only)");
    if (!movieAt)
        return fail("it has no movie box (moov)");
    if (movieSize > kMaxMovieBytes)
        return fail("its movie box is too large (" + std::to_string(movieSize) + " bytes)");
    std::vector<unsigned char> movie(static_cast<std::size_t>(movieSize));
    in.seekg(static_cast<std::streamoff>(movieAt));
    if (!in.read(reinterpret_cast<char*>(movie.data()), static_cast<std::streamsize>(movie.size())))
        return fail("its movie box cannot be read");

    std::vector<Box> boxes;
    if (!Children(movie.data(), movie.size(), boxes))
        return fail("its movie box is malformed");
    MediaInfo media;
    if (const Box* header = Find(boxes, "mvhd"); header && header->size >= 4) {
        const unsigned char* p = header->body;
        const bool wide = p[0] == 1;
        if (header->size >= (wide ? 32u : 20u)) {
            const std::uint64_t scale = BigEndian(p + (wide ? 20 : 12), 4);
            const std::uint64_t duration = wide ? BigEndian(p + 24, 8) : BigEndian(p + 16, 4);
            if (scale)
                media.seconds = static_cast<double>(duration) / static_cast<double>(scale);
        }
    }
    for (const Box& track : boxes) {
        if (track.type != "trak")
            continue;
        const auto trackBoxes = ChildrenOf(&track);
        const auto mediaBoxes = ChildrenOf(Find(trackBoxes, "mdia"));
        const Box* handler = Find(mediaBoxes, "hdlr");
        if (!handler || handler->size < 12)
            continue;
        const std::string kind(reinterpret_cast<const char*>(handler->body + 8), 4);
        // The first sample description: its codec, and an audio entry's channels and rate.
        const auto tables = ChildrenOf(Find(ChildrenOf(Find(mediaBoxes, "minf")), "stbl"));
        std::vector<Box> entries;
        if (const Box* stsd = Find(tables, "stsd"); stsd && stsd->size > 8)
            Children(stsd->body + 8, stsd->size - 8, entries);
        if (kind == "vide") {
            ++media.videoStreams;
        } else if (kind == "soun") {
            AudioTrack audio;
            if (const Box* header = Find(mediaBoxes, "mdhd"); header && header->size >= 4) {
                const bool wide = header->body[0] == 1;
                const std::uint64_t at = wide ? 32 : 20;
                if (header->size >= at + 2)
                    audio.language = PackedLanguage(BigEndian(header->body + at, 2));
            }
            if (!entries.empty()) {
                audio.codec = CodecName(entries.front().type);
                // AudioSampleEntry: 8 bytes of SampleEntry, 8 reserved, channels, sample size, 4, rate
                // (16.16).
                if (entries.front().size >= 28) {
                    const unsigned char* p = entries.front().body;
                    audio.channels = static_cast<int>(BigEndian(p + 16, 2));
                    audio.sampleRate = static_cast<int>(BigEndian(p + 24, 4) >> 16);
                }
            }
            media.audio.push_back(std::move(audio));
        }
    }
    if (media.videoStreams == 0 && media.audio.empty())
        return fail("it has no picture or sound tracks");
    return media;
}

std::string MediaProbe::NormalisedLanguage(const std::string& tag) {
    std::string lower = tag;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A region or script after the language ("ru-RU", "pt_BR") does not change the language.
    if (const auto cut = lower.find_first_of("-_"); cut != std::string::npos)
        lower.resize(cut);
    // The three-letter codes of the app's languages (GStreamer's table knows them all).
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kCodes{{
        {"rus", "ru"},
        {"uzb", "uz"},
        {"eng", "en"},
        {"jpn", "ja"},
        {"ger", "de"},
        {"deu", "de"},
    }};
    for (const auto& [three, two] : kCodes)
        if (lower == three)
            return std::string(two);
    return lower;
}

} // namespace engine
