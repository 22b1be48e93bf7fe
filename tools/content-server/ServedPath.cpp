#include "ServedPath.h"

#include <algorithm>
#include <system_error>

namespace contentserver {
namespace {

bool HasForbiddenSegment(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) {
        return true;
    }
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view segment = name.substr(start, slash - start);
        // An empty first segment means the name was absolute.
        if (segment == "." || segment == ".." || (segment.empty() && start == 0)) {
            return true;
        }
        start = slash + 1;
    }
    return false;
}

bool IsInside(const std::filesystem::path& root, const std::filesystem::path& candidate) {
    auto rootIt = root.begin();
    auto candidateIt = candidate.begin();
    for (; rootIt != root.end(); ++rootIt, ++candidateIt) {
        if (candidateIt == candidate.end() || *rootIt != *candidateIt) {
            return false;
        }
    }
    // The root itself is a folder, never a served file.
    return candidateIt != candidate.end();
}

} // namespace

ServedPath ResolveServedPath(const std::filesystem::path& canonicalRoot, std::string_view name) {
    if (name.empty()) {
        return {ePathResult::NotFound, {}};
    }
    if (HasForbiddenSegment(name)) {
        return {ePathResult::Forbidden, {}};
    }
    std::error_code error;
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(canonicalRoot / std::filesystem::path(name), error);
    if (error) {
        return {ePathResult::NotFound, {}};
    }
    if (!IsInside(canonicalRoot, resolved)) {
        return {ePathResult::Forbidden, {}};
    }
    if (!std::filesystem::is_regular_file(resolved, error)) {
        return {ePathResult::NotFound, {}};
    }
    return {ePathResult::Found, resolved};
}

} // namespace contentserver
