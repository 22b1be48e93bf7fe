#pragma once
// Manifest: what a publisher writes to build a content folder, one entry per
// book, as JSON:
//
//   {"books": [{
//       "name":        {"ru": "...", "uz": "...", "en": "...", "jp": "..."},
//       "subname":     {...},                      the subtitle, same languages
//       "description": {...},
//       "icon":    "icons/fox.jpg",                shown in Russian, Uzbek, English
//       "icon_jp": "icons/fox_jp.jpg",             optional: shown in Japanese
//       "videos": [
//           "fox_01.mp4",                          a finished video, served under its file name
//           {"name": "fox_02.mp4", "file": "masters/fox-2.mp4"},
//           {"name": "fox_03.mp4", "picture": "fox-3.mp4",       muxed (build --mux)
//            "audio": {"ru": "fox-3-ru.wav", "uz": "...", "en": "...", "jp": "..."}}]}]}
//
// "jp" texts are left out (or empty) for a book without a Japanese edition.
// Relative file paths are looked up in the manifest's folder, then in each
// extra folder given to Read, in order. Unknown members are errors, so that
// a misspelt one is not silently dropped.

#include <optional>
#include <string>
#include <vector>

namespace publish {

struct Texts {
    std::string ru, uz, en, jp;
};

struct ManifestVideo {
    std::string name;               // the served file name, as the catalogue lists it
    std::string file;               // a finished video; empty for a muxed one
    std::string picture;            // a muxed video's picture
    std::vector<std::string> audio; // a muxed video's audio: ru, uz, en (, jp)

    bool IsMuxed() const { return file.empty(); }
};

struct ManifestBook {
    Texts name, subname, description;
    std::string icon;   // resolved path
    std::string iconJp; // resolved path; empty: the same icon
    std::vector<ManifestVideo> videos;
};

struct Manifest {
    std::string path;
    std::vector<ManifestBook> books;
};

class ManifestReader {
  public:
    // The manifest with every file path resolved, or nothing with every error
    // found in `errors` ("books[1].icon: ...").
    static std::optional<Manifest> Read(const std::string& path,
                                        const std::vector<std::string>& searchFolders,
                                        std::vector<std::string>& errors);
};

} // namespace publish
