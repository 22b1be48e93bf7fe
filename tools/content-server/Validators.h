#pragma once

// Validators: what tells one version of a served file from another, and the conditional
// request headers that compare with it.
//
// A file's ETag is strong and changes with its size or modification time (to the
// nanosecond); its Last-Modified is the modification time as an HTTP date. "If-None-Match"
// (weak comparison, "*" matches any file) wins over "If-Modified-Since"; either one that
// holds makes the answer a 304. "If-Range" holds only for the same strong ETag, or for
// exactly the Last-Modified date; when it does not hold, a "Range" is ignored and the
// whole file is sent.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace contentserver {

struct FileVersion {
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;     // since the epoch
    std::int64_t modifiedNanoseconds = 0; // within the second
};

std::string ETagOf(const FileVersion& version);
// IMF-fixdate, as in "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(std::int64_t secondsSinceEpoch);
// IMF-fixdate, and the obsolete RFC 850 and asctime forms; none for anything else.
std::optional<std::int64_t> ParseHttpDate(std::string_view text);

// Whether the request's conditional headers ask for a 304.
bool NotModified(const FileVersion& version, std::string_view ifNoneMatch, std::string_view ifModifiedSince);
// Whether a "Range" may be served, given the request's "If-Range" (empty: no such header).
bool IfRangeHolds(const FileVersion& version, std::string_view ifRange);

} // namespace contentserver
