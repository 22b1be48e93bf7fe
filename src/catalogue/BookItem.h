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

bool MapFromJson(const engine::Json& value, LocalizedData& out);
bool MapFromJson(const engine::Json& value, BookItem& out);

// Reads a catalogue file's text: a JSON array of book objects. Text that is
// not a JSON array of such objects gives nothing.
std::optional<BooksData> ReadBooksData(std::string_view text);
