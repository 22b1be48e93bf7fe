#pragma once
// MediaProbe: what GStreamer's discoverer finds in a media file: its picture
// and audio streams in the container's order, each audio stream's language
// tag, and the duration. This is the order in which the app's player numbers
// the audio tracks when it picks one by language.
//
// One probe serves many files, one after the other, on the calling thread
// (any thread but the main one: a probe takes a while); GStreamer must have
// been initialised (EnsureGstInit) before the first probe.

#include "engine/media/GstPtr.h"

#include <optional>
#include <string>
#include <vector>

typedef struct _GstDiscoverer GstDiscoverer;

namespace engine {

struct AudioTrack {
    std::string language; // as tagged: "ru", "rus", "ru-RU", ...; empty: no tag
    std::string codec;    // a readable codec description; may be empty
    int sampleRate = 0;
    int channels = 0;
};

struct MediaInfo {
    int videoStreams = 0;
    bool stillImage = false; // the picture is a single image (PNG, JPEG)
    double seconds = 0;
    std::vector<AudioTrack> audio;
};

class MediaProbe {
  public:
    // `timeoutSeconds`: how long one file may take before it counts as unreadable.
    explicit MediaProbe(int timeoutSeconds = 20);
    ~MediaProbe();
    MediaProbe(const MediaProbe&) = delete;
    MediaProbe& operator=(const MediaProbe&) = delete;

    // False when GStreamer cannot make a discoverer; `Error()` says why.
    bool IsReady() const { return discoverer != nullptr; }
    const std::string& Error() const { return error; }

    // What the file holds, or nothing with `why` set when GStreamer cannot
    // read it (no such file, not a media file, a plugin missing, time-out);
    // `why` does not repeat that it is GStreamer who cannot.
    std::optional<MediaInfo> Probe(const std::string& path, std::string* why = nullptr);

    // The two-letter ISO 639-1 code of a language tag ("rus", "ru", "ru_RU"
    // and "ru-RU" all give "ru"), or the tag in lower case when GStreamer
    // knows no such code.
    static std::string NormalisedLanguage(const std::string& tag);

    // For an MP4-family file (ISO base media: "ftyp" first): whether its
    // top-level boxes end exactly at the file's end, which a file cut short
    // fails even where the discoverer, reading only its head, finds it
    // whole. True for other containers, which it cannot tell.
    static bool BoxesReachTheEnd(const std::string& path, std::string* why = nullptr);

    // An MP4's tracks read from its own boxes, decoding nothing: the movie
    // header's duration, the picture tracks, and each audio track's
    // language (the ISO 639-2 code of its media header; empty for "und"),
    // codec, channels and rate, in the file's track order. Nothing, with
    // `why` set, for a file that is not an MP4 or whose movie box is
    // missing or malformed. The page's probe; it agrees with the desktop's
    // discoverer on those files.
    static std::optional<MediaInfo> ReadMp4Boxes(const std::string& path, std::string* why = nullptr);

  private:
    GObjectPtr<GstDiscoverer> discoverer;
    std::string error;
};

} // namespace engine
