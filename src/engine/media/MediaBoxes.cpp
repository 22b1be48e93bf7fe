// MediaProbe's readings of an MP4's own boxes (the top-level boxes reach
// the end; the tracks the movie box lists): they decode no media, so the
// desktop and the page share them.

#include "engine/media/MediaProbe.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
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
    return at == n; // boxes fill their parent exactly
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

// An MPEG-4 descriptor at p (tag, then a length of 7-bit groups): its
// body's start and length, or false past `end`.
bool Descriptor(const unsigned char*& p, const unsigned char* end, int tag, std::uint64_t& length) {
    if (p >= end || *p++ != tag)
        return false;
    length = 0;
    for (int i = 0; i < 4 && p < end; ++i) {
        const unsigned char c = *p++;
        length = (length << 7) | (c & 0x7f);
        if (!(c & 0x80))
            return length <= static_cast<std::uint64_t>(end - p);
    }
    return false;
}

// The channels and rate of an AAC track from its AudioSpecificConfig
// (esds: ES_Descriptor > DecoderConfigDescriptor > DecoderSpecificInfo);
// `audio` is left as it is when the box does not hold one.
void AacConfiguration(const Box& esds, AudioTrack& audio) {
    if (esds.size < 4)
        return;
    const unsigned char* p = esds.body + 4; // version and flags
    const unsigned char* end = esds.body + esds.size;
    std::uint64_t length = 0;
    if (!Descriptor(p, end, 0x03, length) || length < 3)
        return;
    const unsigned char flags = p[2];
    p += 3; // ES_ID, flags
    if (flags & 0x80)
        p += 2; // dependsOn_ES_ID
    if ((flags & 0x40) && p < end)
        p += 1 + *p; // URL
    if (flags & 0x20)
        p += 2; // OCR_ES_Id
    if (p >= end || !Descriptor(p, end, 0x04, length) || length < 13)
        return;
    p += 13; // objectTypeIndication, streamType, bufferSizeDB, maxBitrate, avgBitrate
    if (!Descriptor(p, end, 0x05, length) || length < 2)
        return;
    // 5 bits object type (31: 6 more), 4 bits rate index (15: 24 bits of rate), 4 bits channels.
    std::uint64_t bits = 0;
    int have = 0;
    const unsigned char* config = p;
    const unsigned char* configEnd = p + length;
    auto take = [&](int n) -> std::uint64_t {
        while (have < n && config < configEnd) {
            bits = (bits << 8) | *config++;
            have += 8;
        }
        if (have < n)
            return 0;
        have -= n;
        return (bits >> have) & ((1ull << n) - 1);
    };
    if (take(5) == 31)
        take(6);
    static constexpr std::array<int, 13> kRates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                22050, 16000, 12000, 11025, 8000,  7350};
    const auto index = take(4);
    const int rate = index == 15 ? static_cast<int>(take(24)) : (index < kRates.size() ? kRates[index] : 0);
    const auto channels = static_cast<int>(take(4));
    if (rate > 0)
        audio.sampleRate = rate;
    if (channels > 0 && channels < 8)
        audio.channels = channels == 7 ? 8 : channels;
}

} // namespace

bool MediaProbe::BoxesReachTheEnd(const std::string& path, std::string* why) {
    auto fail = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!in || ec)
        return fail("it cannot be read");
    auto be = [](const unsigned char* p, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    };
    std::uint64_t at = 0;
    bool first = true;
    while (at < size) {
        unsigned char head[16];
        in.seekg(static_cast<std::streamoff>(at));
        const std::uint64_t avail = std::min<std::uint64_t>(16, size - at);
        if (!in.read(reinterpret_cast<char*>(head), static_cast<std::streamsize>(avail)) && !in.eof())
            return fail("it cannot be read");
        if (avail < 8)
            return fail("it ends inside a box header at byte " + std::to_string(at));
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (first && type != "ftyp")
            return true; // not an ISO base media file: nothing to tell
        first = false;
        std::uint64_t length = be(head, 4);
        if (length == 1) {
            if (avail < 16)
                return fail("it ends inside a box header at byte " + std::to_string(at));
            length = be(head + 8, 8);
        } else if (length == 0) {
            length = size - at; // the box runs to the end of the file
        }
        if (length < 8)
            return fail("its box at byte " + std::to_string(at) + " is malformed");
        if (length > size - at)
            return fail("its \"" + type + "\" box needs " + std::to_string(length) + " bytes from byte " +
                        std::to_string(at) + ", and the file ends " + std::to_string(size - at) +
                        " bytes after it: it was cut short");
        at += length;
    }
    return true;
}

std::optional<MediaInfo> MediaProbe::ReadMp4Boxes(const std::string& path, std::string* why) {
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
                    // AAC's own configuration (in "esds") is what a decoder
                    // plays; the entry's fields are often left at 2 channels.
                    std::vector<Box> inner;
                    Children(p + 28, entries.front().size - 28, inner);
                    if (const Box* esds = Find(inner, "esds"))
                        AacConfiguration(*esds, audio);
                }
            }
            media.audio.push_back(std::move(audio));
        }
    }
    if (media.videoStreams == 0 && media.audio.empty())
        return fail("it has no picture or sound tracks");
    return media;
}

} // namespace engine
