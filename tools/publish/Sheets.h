#pragma once
// Sheets: the printable QR code sheets of a catalogue. Every book with
// videos gets a section of its own, starting on a new A4 page: its English
// title, its other titles (Russian, Uzbek, Japanese), and one card per
// video with the video's QR code (its text is the video name, exactly as the
// catalogue lists it), the label "Video N" and the file name. Cards have
// crop marks at their corners, so they can be cut out and pasted into the
// book; each code is 34 mm wide, with its quiet zone inside the card.
//
// The same drawing goes to a PDF (vector codes, fonts embedded) for print,
// and to PNG pages for screens and tests (the app shows one as its camera
// picture when there is no camera).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct BooksData;

namespace publish {

struct SheetBook {
    std::string title;                    // the English title
    std::vector<std::string> otherTitles; // Russian, Uzbek, Japanese: those that differ
    std::vector<std::string> videos;
};

struct SheetPage {
    std::size_t book = 0; // index into the books
    int bookNumber = 1;   // counts only books with videos, from 1
    int first = 0;        // the first video on the page
    int count = 0;
    int pageOfBook = 1;
    int pagesOfBook = 1;
};

struct MmRect {
    double x = 0, y = 0, w = 0, h = 0;
};

class Sheets {
  public:
    static constexpr double kPageWidthMm = 210.0;
    static constexpr double kPageHeightMm = 297.0;
    static constexpr double kCodeSideMm = 34.0;
    static constexpr int kColumns = 3;
    static constexpr int kRows = 3;
    static constexpr int kCodesPerPage = kColumns * kRows;

    static std::vector<SheetBook> BooksOf(const BooksData& catalogue);
    static std::vector<SheetPage> Pages(const std::vector<SheetBook>& books);

    // The card of code `index` (0-based, on its page), and the code in it
    // (the modules, without the quiet zone), in millimetres from the page's
    // top left corner.
    static MmRect Card(int index);
    static MmRect CodeBox(int index);

    static bool WritePdf(const std::vector<SheetBook>& books, const std::string& path, std::string* error);

    // One PNG per page, at `dpi`, named by PngName. `written` gets the names.
    static bool WritePngs(const std::vector<SheetBook>& books, const std::string& folder, double dpi,
                          std::vector<std::string>* written, std::string* error);

    // "03_captain_pebble_s_paper_boat.png" for the third book with videos;
    // its second page "03_captain_pebble_s_paper_boat_2.png".
    static std::string PngName(int bookNumber, std::string_view title, int pageOfBook = 1);
};

} // namespace publish
