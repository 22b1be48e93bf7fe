#include "Validators.h"

#include <cstdio>
#include <ctime>

namespace contentserver {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// The opaque part of an entity tag, without "W/" and the quotes; none when malformed.
std::optional<std::string_view> Opaque(std::string_view tag, bool* weak = nullptr) {
    tag = Trim(tag);
    const bool isWeak = tag.starts_with("W/");
    if (isWeak) {
        tag.remove_prefix(2);
    }
    if (tag.size() < 2 || tag.front() != '"' || tag.back() != '"') {
        return std::nullopt;
    }
    if (weak) {
        *weak = isWeak;
    }
    return tag.substr(1, tag.size() - 2);
}

std::optional<std::int64_t> Parse(std::string_view text, const char* format) {
    std::tm tm{};
    const std::string copy(text);
    const char* end = ::strptime(copy.c_str(), format, &tm);
    if (end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(::timegm(&tm));
}

} // namespace

std::string ETagOf(const FileVersion& version) {
    char text[64];
    std::snprintf(text, sizeof text, "\"%llx-%llx.%llx\"", static_cast<unsigned long long>(version.size),
                  static_cast<unsigned long long>(version.modifiedSeconds),
                  static_cast<unsigned long long>(version.modifiedNanoseconds));
    return text;
}

std::string HttpDate(std::int64_t secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    // Day and month names in English, whatever the locale.
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::optional<std::int64_t> ParseHttpDate(std::string_view text) {
    text = Trim(text);
    for (const char* format :
         {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
        if (auto seconds = Parse(text, format)) {
            return seconds;
        }
    }
    return std::nullopt;
}

bool NotModified(const FileVersion& version, std::string_view ifNoneMatch, std::string_view ifModifiedSince) {
    if (!Trim(ifNoneMatch).empty()) {
        if (Trim(ifNoneMatch) == "*") {
            return true;
        }
        const std::string etag = ETagOf(version);
        const std::string_view mine = *Opaque(etag);
        std::string_view rest = ifNoneMatch;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string_view one = rest.substr(0, comma);
            if (auto theirs = Opaque(one); theirs && *theirs == mine) {
                return true;
            }
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        return false;
    }
    if (auto since = ParseHttpDate(ifModifiedSince)) {
        return version.modifiedSeconds <= *since;
    }
    return false;
}

bool IfRangeHolds(const FileVersion& version, std::string_view ifRange) {
    ifRange = Trim(ifRange);
    if (ifRange.empty()) {
        return true;
    }
    if (ifRange.front() == '"' || ifRange.starts_with("W/")) {
        bool weak = false;
        const auto theirs = Opaque(ifRange, &weak);
        const std::string etag = ETagOf(version);
        return theirs && !weak && *theirs == *Opaque(etag);
    }
    const auto date = ParseHttpDate(ifRange);
    return date && *date == version.modifiedSeconds;
}

} // namespace contentserver
