// HttpRequest::ResolveReference on the page: the browser's own URL parser
// (new URL(reference, base)) reads a relative address against its base.

#include "engine/net/HttpRequest.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

extern "C" char* bc_url_resolve(const char* base, const char* reference);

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
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        bc_url_resolve(base.c_str(), reference.c_str()), &std::free);
    return resolved ? std::string(resolved.get()) : reference;
}

} // namespace engine
