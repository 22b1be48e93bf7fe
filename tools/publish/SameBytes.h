#pragma once
// SameBytes: whether two files hold exactly the same bytes (false when either
// cannot be read). Lets a rebuild leave a file alone, with its date and its
// web server's ETag, when its new content equals the old.

#include <filesystem>

namespace publish {

bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace publish
