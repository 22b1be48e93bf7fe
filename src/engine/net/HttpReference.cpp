// HttpRequest::ResolveReference on the desktop: GLib's URI parser (RFC 3986)
// reads a relative address against its base (the page's sibling is
// web/HttpReference.cpp). GLib, which the text shaper loads anyway, rather
// than libcurl, which only the network thread loads.

#include "engine/net/HttpRequest.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

// An address with a scheme stands by itself (and is kept as it was written).
bool HasScheme(const std::string& reference) {
    const std::size_t colon = reference.find(':');
    return colon != std::string::npos && colon > 0 && reference.find_first_of("/?#") > colon &&
           std::isalpha(static_cast<unsigned char>(reference[0])) &&
           std::all_of(reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
           });
}

} // namespace

std::string HttpRequest::ResolveReference(const std::string& base, const std::string& reference) {
    if (reference.empty() || base.empty() || HasScheme(reference))
        return reference;
    // Percent-escapes are kept as written, neither decoded nor added.
    char* resolved = g_uri_resolve_relative(base.c_str(), reference.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    std::string out = resolved ? std::string(resolved) : reference;
    g_free(resolved);
    return out;
}

} // namespace engine
