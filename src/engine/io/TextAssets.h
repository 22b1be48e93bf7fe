#pragma once
// TextAssets: text files shipped with the app under assets/, loaded by path.
// A path may leave out the extension ("Text/localizationText_en" finds
// Text/localizationText_en.json); a path that tries to leave the assets
// folder finds nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class TextAssets {
  public:
    // The whole text, or nothing when no such asset exists.
    static std::optional<std::string> Load(std::string_view path);
    // The file name of the asset found for `path`, e.g. "text_en.txt".
    static std::optional<std::string> ResolveName(std::string_view path);

    static void SetRoot(std::filesystem::path root);
    static const std::filesystem::path& Root();
};

} // namespace engine
