// HttpRequest::ResolveReference on the desktop: libcurl's URL parser reads
// a relative address against its base (the page's sibling is web/HttpReference.cpp).

#include "engine/net/HttpRequest.h"

#include <curl/curl.h>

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
    CURLU* url = curl_url();
    if (!url)
        return reference;
    std::string out = reference;
    char* resolved = nullptr;
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &resolved, 0) == CURLUE_OK && resolved)
        out = resolved;
    curl_free(resolved);
    curl_url_cleanup(url);
    return out;
}

} // namespace engine
