/*
 * Turns the text of a camera setting into a CameraSource, or into nothing plus an error text.
 * Parse tries the keywords first, then the two camera prefixes, and takes whatever is left as a
 * file path, so that order decides what a text means. Nothing here opens the device or file, so a
 * path that leads nowhere still parses.
 */
#include "engine/media/CameraSource.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace engine {

namespace {

// Accepts one to four plain digits, so the value is at most 9999 and cannot overflow. The digit
// test also refuses a minus sign, which from_chars alone would accept.
bool ParseNumber(std::string_view digits, int& out) {
    if (digits.empty() || digits.size() > 4)
        return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return ec == std::errc() && end == digits.data() + digits.size();
}

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::optional<CameraSource> Fail(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
    return std::nullopt;
}

} // namespace

std::optional<CameraSource> CameraSource::Parse(std::string_view text, std::string* error) {
    if (error)
        error->clear();
    if (text.empty())
        return Fail(error, "camera source is empty (use none, /dev/videoN, v4l2:N, pushed or a file path)");
    if (Lower(text) == "none")
        return NoCamera();
    if (Lower(text) == "pushed")
        return Pushed();

    constexpr std::string_view kV4l2 = "v4l2:";
    // substr stops at the end of a short text, so this is a plain prefix test. The path is rebuilt
    // from the number's value: v4l2:07 becomes /dev/video7, while /dev/video07 below is kept as
    // written.
    if (text.substr(0, kV4l2.size()) == kV4l2) {
        int n = 0;
        if (!ParseNumber(text.substr(kV4l2.size()), n))
            return Fail(error,
                        "camera source '" + std::string(text) + "': expected v4l2:N with a camera number");
        return Device("/dev/video" + std::to_string(n));
    }
    constexpr std::string_view kDev = "/dev/video";
    if (text.substr(0, kDev.size()) == kDev) {
        int n = 0;
        if (!ParseNumber(text.substr(kDev.size()), n))
            return Fail(error, "camera source '" + std::string(text) + "': expected /dev/videoN");
        return Device(std::string(text));
    }

    // Lower case serves the ending test alone; the path keeps its own letters, since file names
    // can be case-sensitive.
    const std::string lower = Lower(text);
    if (EndsWith(lower, ".png") || EndsWith(lower, ".jpg") || EndsWith(lower, ".jpeg"))
        return ImageFile(std::string(text));
    return VideoFile(std::string(text));
}

std::string CameraSource::Describe() const {
    switch (kind) {
    case eCameraSourceKind::None:
        return "no camera";
    case eCameraSourceKind::Device:
        return "camera " + path;
    case eCameraSourceKind::ImageFile:
        return "image file " + path;
    case eCameraSourceKind::VideoFile:
        return "video file " + path;
    case eCameraSourceKind::Pushed:
        return "pushed frames";
    }
    return "camera";
}

} // namespace engine
