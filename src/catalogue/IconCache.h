#pragma once
// IconCache: the book icons decoded from the device content folder, one
// texture per file, shared by every book and language that shows the file.
// A file is decoded once for each version of it (its size, inode and time
// of change); a file that does not decode is remembered as damaged until it
// changes, so that it is read once and not at every look. Main thread.

#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/render/Texture.h"

#include <string>
#include <unordered_map>

class IconCache {
  public:
    struct Lookup {
        engine::TexturePtr texture; // none: absent or damaged
        bool damaged = false;       // the file is there but does not decode
        bool decodedNow = false;    // this look read the file
    };

    // The icon at `path` (a device path in either form), decoded with
    // `options` unless this version of the file was decoded with them before.
    Lookup Load(const std::string& path, const engine::ImageDecodeOptions& options);
    // `texture` is what the file just written at `path` decodes to.
    void Put(const std::string& path, engine::TexturePtr texture, const engine::ImageDecodeOptions& options);
    // Forgets the icons that nothing but the cache holds any more.
    void Trim();
    std::size_t Size() const { return m_entries.size(); }

  private:
    struct Entry {
        engine::FileStamp stamp;
        engine::ImageSize fit;
        int maxSide = 0;
        engine::TexturePtr texture; // none: damaged
    };
    std::unordered_map<std::string, Entry> m_entries;
};
