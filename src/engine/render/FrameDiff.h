#pragma once
// FrameDiff: what changed between the frame shown last and a new one, as the
// commands that differ. A texture compares by identity and by the content
// version it had when the old frame was shown, so a new video or camera
// picture on the same texture counts as a change.
//
// The lists are matched from both ends (an inserted or removed run of
// commands, such as a dialog opening, leaves the rest matched); where the
// unmatched middle has the same length on both sides, its commands pair up
// one to one and only the pairs that differ count (a spinner that turns, a
// label whose text changes).

#include "engine/render/DrawList.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace engine {

// The content version of each command's texture (0 for none).
std::vector<std::uint64_t> TextureVersions(const DrawList& frame);

// Whether `after` draws exactly what `before` drew, whose textures had
// `beforeVersions` then.
bool SameFrame(const DrawList& before, const std::vector<std::uint64_t>& beforeVersions,
               const DrawList& after);

struct FrameDiff {
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    bool resized = false;             // another screen size: everything is new
    std::vector<std::size_t> removed; // commands of the old frame that are not drawn again as they were
    std::vector<std::size_t> added;   // commands of the new frame that draw something new
    // For each command of the new frame: the identical command of the old
    // frame, or kNone (then it is in `added`).
    std::vector<std::size_t> matchedOld;

    bool Unchanged() const { return !resized && removed.empty() && added.empty(); }
};

FrameDiff DiffFrames(const DrawList& before, const std::vector<std::uint64_t>& beforeVersions,
                     const DrawList& after);

} // namespace engine
