#pragma once
// The catalogue records: LocalizedData (one text per language), BookItem
// (one book) and BooksData (the whole catalogue). BookID is the English
// title. Records are shared (std::shared_ptr) between the catalogue, the
// book list and the current book, so they all see the same record.

#include "engine/io/JsonMapper.h"
#include "engine/render/Texture.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct LocalizedData {
    std::string ru;
    std::string uz;
    std::string en;
    std::string jp;
};

class BookItem {
  public:
    LocalizedData name;
    LocalizedData subname;
    LocalizedData description;
    LocalizedData logo;
    std::vector<std::string> video_ru;

    const std::string& BookID() const { return name.en; }
    engine::TexturePtr GetIconTexture() const { return bookIcon; }
    void SetBookIcon(engine::TexturePtr tex) { bookIcon = std::move(tex); }
    // A fresh list each call; changing it leaves the record alone.
    std::vector<std::string> GetVideoURLs() const { return video_ru; }
    bool IsJapanese() const { return !name.jp.empty(); }

  private:
    bool isSavedOnDevice = false; // carried, never read
    engine::TexturePtr bookIcon;
};

using BookItemPtr = std::shared_ptr<BookItem>;

struct BooksData {
    std::vector<BookItemPtr> books;
};

// The same records through the JSON object mapper (nlohmann), for places
// where speed does not matter; a member of the wrong type maps to nothing.
bool MapFromJson(const engine::Json& value, LocalizedData& out);
bool MapFromJson(const engine::Json& value, BookItem& out);

// What reading a catalogue file's text gave.
struct CatalogueReading {
    // The catalogue, or none when the text is no catalogue at all.
    std::optional<BooksData> data;
    // Why the text is no catalogue ("it is not well-formed JSON").
    std::string error;
    // False when the file could not be read at all (ReadCatalogueFile).
    bool readable = true;
    // One line per book left out, naming its index and the member at fault:
    // "Skipped the catalogue's book at index 3: \"video_ru\" is not an array";
    // and one per name refused (a name the app keeps), naming the book.
    std::vector<std::string> skipped;
};

// Whether `name` is one the app keeps for its own files in the flat device
// content folder: the catalogue copies, the settings, the stored
// validators, the lock of a running app, and the temporary files of
// downloads and replacing writes (".<name>.part", ".<name>.part.json",
// ".<name>.tmp-XXXXXX"). A catalogue's video or icon of such a name would
// overwrite the app's file, or be overwritten or removed by it.
bool IsNameKeptByApp(std::string_view name);

// Catalogues nest far less deeply; deeper text is refused unread.
inline constexpr std::size_t kMaxCatalogueDepth = 1024;

// Reads a catalogue file's text (on simdjson): a JSON array of book objects. An absent
// member (or null) reads as the empty text or the empty array; a book whose
// member has the wrong type, or that has neither a title in any language
// nor a video, is left out and the others kept. Text that is not
// a JSON array, or an array none of whose elements reads as a book, is no
// catalogue. The empty array is a catalogue without books.
// A member that repeats counts by its last value. Safe on any thread.
CatalogueReading ReadCatalogue(std::string_view text);
// The same for the file at a local path, read straight into the parser's
// buffer; `readable` is false when it cannot be read.
CatalogueReading ReadCatalogueFile(const std::string& path);
// The same, without the reasons.
std::optional<BooksData> ReadBooksData(std::string_view text);
