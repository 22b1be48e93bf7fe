#pragma once
// QrPage: the printable sample page of a book: a white A4 page (150 dpi)
// with the book's title at the top and, for each of its videos, a QR code
// holding the video's name with the caption "Video N" and the name below.
// A book with more videos than fit on one page continues on further pages.

#include "engine/render/Texture.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrpages {

struct PageBook {
    std::string title;               // the English title (the book's identity)
    std::vector<std::string> videos; // the video names, as the catalogue lists them
};

struct CodeBox {
    int x = 0, y = 0; // top left, pixels
    int size = 0;     // the code's side, quiet zone included
};

class QrPage {
  public:
    static constexpr int kWidth = 1240;
    static constexpr int kHeight = 1754;
    static constexpr int kColumns = 2;
    static constexpr int kCodesPerPage = 6;

    // Where code `index` (0-based, on its page) of a page with `count` codes sits.
    static CodeBox Box(int index, int count);

    // The page for codes [first, first + kCodesPerPage) of `book`; `error` says
    // why there is none (a name too long for a QR code).
    static std::optional<engine::Texture> Render(const PageBook& book, int first,
                                                 std::string* error = nullptr);

    // "03_captain_pebble_s_paper_boat.png" for the third book; a second page
    // of the same book is "03_captain_pebble_s_paper_boat_2.png".
    static std::string FileName(int bookNumber, std::string_view title, int pageOfBook = 1);

    // The books of a catalogue file's text (a JSON array of books with
    // "name" {"en"} and "video_ru"); nothing, with `error` set, when the text
    // is no such array.
    static std::optional<std::vector<PageBook>> ReadCatalogue(std::string_view json,
                                                              std::string* error = nullptr);
};

} // namespace qrpages
