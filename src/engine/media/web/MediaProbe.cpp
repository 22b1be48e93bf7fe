// MediaProbe on the page: GStreamer's discoverer is not there, so the probe
// reads an MP4's own boxes (ReadMp4Boxes, MediaBoxes.cpp, shared with the
// desktop): what the web player plays. Other containers are not media the
// page can play.

#include "engine/media/MediaProbe.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace engine {

MediaProbe::MediaProbe(int) {
    // The page's probe needs no decoder: `discoverer` stays empty, and
    // IsReady() tells so only for the desktop's discoverer.
}

MediaProbe::~MediaProbe() = default;

std::optional<MediaInfo> MediaProbe::Probe(const std::string& path, std::string* why) {
    return ReadMp4Boxes(path, why);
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
