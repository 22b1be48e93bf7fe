#pragma once
// Sheets: the printable QR code sheets of a catalogue. Every book with
// videos gets a section of its own, starting on a new A4 page: its titles,
// the hint to point the app's camera at a code, and one card per video with
// the video's QR code (its text is the video name, exactly as the catalogue
// lists it, or the web app's address naming it), the label "Video N" and the file name. The hint and the
// labels are in each of the book's languages (Russian, Uzbek, English, and Japanese for a Japanese edition),
// or in those asked for. Cards have crop marks at their corners, so they can be cut out and pasted into the
// book, and nothing else on the sheet is a line; each code is 34 mm wide, with its quiet zone inside the
// card. The heading stays within the middle of the page, which a phone's upright camera view shows whole.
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

enum class eSheetLanguage { Russian, Uzbek, English, Japanese };

struct SheetBook {
    std::string title;                    // the title in the first language (English for all of them)
    std::vector<std::string> otherTitles; // in the other languages: those that differ
    std::vector<std::string> videos;
    // The languages of the hint and the labels, in this order.
    std::vector<eSheetLanguage> languages{eSheetLanguage::Russian, eSheetLanguage::Uzbek,
                                          eSheetLanguage::English};
    std::string pageName; // the English title, which names the PNG pages; empty: `title`
    // The web app's address: each code is then its address naming the video
    // ("APP?v=NAME"), which a phone's own camera opens as well as the app's;
    // empty: each code is the plain video name.
    std::string link;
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

    // The books of a catalogue, each in its own languages (Russian, Uzbek,
    // English, and Japanese when it has a Japanese title), or in `only`
    // (in that order, the first one's title leading).
    static std::vector<SheetBook> BooksOf(const BooksData& catalogue,
                                          const std::vector<eSheetLanguage>& only = {});
    // "ru", "uz", "en", "jp" (or "ja").
    static std::optional<eSheetLanguage> LanguageOf(std::string_view code);

    // The sheet's own texts in `language`.
    static std::string Hint(eSheetLanguage language);
    // The hint of a sheet whose codes are web addresses (SheetBook::link).
    static std::string LinkHint(eSheetLanguage language);
    // The text of the code of `video` on `book`'s sheet.
    static std::string CodeText(const SheetBook& book, const std::string& video);
    static std::string VideoLabel(eSheetLanguage language, int number);
    static std::string SheetNumber(eSheetLanguage language, int page, int pages);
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
