// The catalogue reader on arbitrary text. Whatever reads as a catalogue,
// written out again as a JSON array, reads back as the same catalogue.

#include "Check.h"
#include "catalogue/BookItem.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// The keys must match the ones ReadBooksData looks up, since its own output is fed back to it; a
// key spelled differently here would lose that text and fail the round trip.
engine::Json ToJson(const LocalizedData& d) {
    return {{"ru", d.ru}, {"uz", d.uz}, {"en", d.en}, {"jp", d.jp}};
}

bool Same(const LocalizedData& a, const LocalizedData& b) {
    return a.ru == b.ru && a.uz == b.uz && a.en == b.en && a.jp == b.jp;
}

// Compares the fields that the fuzz target writes out. A field added to the written record needs a
// comparison here too, or its loss would go unnoticed.
bool Same(const BookItem& a, const BookItem& b) {
    return Same(a.name, b.name) && Same(a.subname, b.subname) && Same(a.description, b.description) &&
           Same(a.logo, b.logo) && a.video_ru == b.video_ru;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto catalogue = ReadBooksData(text);
    if (!catalogue)
        return 0;

    engine::Json array = engine::Json::array();
    for (const BookItemPtr& book : catalogue->books) {
        // Has to come first, because the checks below dereference the book.
        FUZZ_CHECK(book != nullptr);
        FUZZ_CHECK(book->BookID() == book->name.en);
        FUZZ_CHECK(book->IsJapanese() == !book->name.jp.empty());
        FUZZ_CHECK(book->GetVideoURLs() == book->video_ru);
        // Reading text sets no texture, so there is none to carry over into the written array.
        FUZZ_CHECK(book->GetIconTexture() == nullptr);
        array.push_back({{"name", ToJson(book->name)},
                         {"subname", ToJson(book->subname)},
                         {"description", ToJson(book->description)},
                         {"logo", ToJson(book->logo)},
                         {"video_ru", book->video_ru}});
    }
    const auto again = ReadBooksData(array.dump());
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->books.size() == catalogue->books.size());
    // The size check above keeps the index valid for both lists.
    for (std::size_t i = 0; i < again->books.size(); ++i)
        FUZZ_CHECK(Same(*again->books[i], *catalogue->books[i]));
    return 0;
}
