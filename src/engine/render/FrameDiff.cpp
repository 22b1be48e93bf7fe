#include "engine/render/FrameDiff.h"

#include <algorithm>

namespace engine {

namespace {

// A texture's content version and its filter (which changes what a scaled
// copy shows as much as new pixels do).
std::uint64_t VersionOf(const DrawCommand& c) {
    return c.texture ? c.texture->Version() * 2 + (c.texture->filterMode == eFilterMode::Point ? 1 : 0) : 0;
}

bool Same(const DrawCommand& a, std::uint64_t aVersion, const DrawCommand& b) {
    if (!(a == b))
        return false;
    return !b.texture || VersionOf(b) == aVersion;
}

} // namespace

std::vector<std::uint64_t> TextureVersions(const DrawList& frame) {
    std::vector<std::uint64_t> out;
    out.reserve(frame.commands.size());
    for (const DrawCommand& c : frame.commands)
        out.push_back(VersionOf(c));
    return out;
}

bool SameFrame(const DrawList& before, const std::vector<std::uint64_t>& versions, const DrawList& after) {
    if (before.width != after.width || before.height != after.height ||
        before.commands.size() != after.commands.size() || versions.size() != before.commands.size())
        return false;
    for (std::size_t i = 0; i < after.commands.size(); ++i)
        if (!Same(before.commands[i], versions[i], after.commands[i]))
            return false;
    return true;
}

FrameDiff DiffFrames(const DrawList& before, const std::vector<std::uint64_t>& versions,
                     const DrawList& after) {
    FrameDiff d;
    const std::size_t n = after.commands.size();
    d.matchedOld.assign(n, FrameDiff::kNone);
    if (before.width != after.width || before.height != after.height ||
        versions.size() != before.commands.size()) {
        d.resized = true;
        for (std::size_t i = 0; i < before.commands.size(); ++i)
            d.removed.push_back(i);
        for (std::size_t i = 0; i < n; ++i)
            d.added.push_back(i);
        return d;
    }
    const std::size_t m = before.commands.size();
    std::size_t head = 0;
    while (head < m && head < n && Same(before.commands[head], versions[head], after.commands[head])) {
        d.matchedOld[head] = head;
        ++head;
    }
    std::size_t tail = 0;
    while (tail < m - head && tail < n - head &&
           Same(before.commands[m - 1 - tail], versions[m - 1 - tail], after.commands[n - 1 - tail])) {
        d.matchedOld[n - 1 - tail] = m - 1 - tail;
        ++tail;
    }
    const std::size_t oldEnd = m - tail;
    const std::size_t newEnd = n - tail;
    if (oldEnd - head == newEnd - head) {
        for (std::size_t i = head; i < newEnd; ++i) {
            if (Same(before.commands[i], versions[i], after.commands[i])) {
                d.matchedOld[i] = i;
            } else {
                d.removed.push_back(i);
                d.added.push_back(i);
            }
        }
    } else {
        for (std::size_t i = head; i < oldEnd; ++i)
            d.removed.push_back(i);
        for (std::size_t i = head; i < newEnd; ++i)
            d.added.push_back(i);
    }
    return d;
}

} // namespace engine
