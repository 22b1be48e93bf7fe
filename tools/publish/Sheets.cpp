/*
 * Turns the books of a catalogue into A4 sheets of QR codes, drawn with cairo into one PDF or into
 * one PNG per page. BooksOf picks each book's titles, languages and videos, Pages cuts the videos
 * into pages, and WritePdf and WritePngs hand each page to a PageDrawer for the heading, codes,
 * captions and crop marks. The layout is in millimetres throughout, so a writer has to scale its
 * cairo context to millimetres before it calls Draw. Output goes to a partial file that is renamed
 * over the target once complete, so a failed PDF or page leaves the earlier file as it was.
 */
#include "Sheets.h"

#include "FontPicker.h"
#include "QrEncoder.h"
#include "TextWrap.h"
#include "qr/VideoAddress.h"

#include "catalogue/BookItem.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace publish {

namespace {

// Cairo's PDF surface measures in points, 72 to the inch, so the 210 by 297 mm page comes to about
// 595.3 by 841.9 points.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kMarginMm = 16.0;
// The heading's column: within the middle of the page that an upright phone
// camera view (9:16) shows whole, as the app's stand-in camera does.
constexpr double kHeadingWidthMm = 112.0;
constexpr double kHintSizeMm = 3.0;
constexpr double kHintLineMm = kHintSizeMm * 1.35;
// Three 54 mm cards and two 8 mm gutters make 178 mm, which leaves 16 mm on either side of the
// page. Three 62 mm rows with their gutters, from 80 mm down, end at 282 mm, above the sheet
// number's baseline at 289. A change to one of these sizes has to keep both sums within the page.
constexpr double kCardWidthMm = 54.0;
constexpr double kCardHeightMm = 62.0;
constexpr double kGutterMm = 8.0; // room for the crop marks of both neighbours
constexpr double kGridTopMm = 80.0;
constexpr double kHeaderBottomMm = 75.0;
// A QR code needs four modules of blank space around it. The smallest one, 21 modules a side, has
// modules of 1.62 mm at a 34 mm side and so needs 6.5 mm; codes with more modules need less.
constexpr double kCodeTopMm = 7.0; // in the card; the code's quiet zone
// The marks of two neighbouring cards each reach 1.0 + 2.5 = 3.5 mm into the 8 mm gutter, which
// leaves 1 mm free between them.
constexpr double kMarkOffsetMm = 1.0;
constexpr double kMarkLengthMm = 2.5;

struct Colour {
    double r, g, b;
};
constexpr Colour kInk{20 / 255.0, 24 / 255.0, 32 / 255.0};
constexpr Colour kSoft{90 / 255.0, 98 / 255.0, 112 / 255.0};

enum class eAlign { Left, Centre };

// Draws sheets into a cairo context whose unit is the millimetre. The context is borrowed: the
// caller creates and destroys it. `raster` only changes how Code places the edges of the modules.
class PageDrawer {
  public:
    PageDrawer(cairo_t* cr, bool raster) : cr(cr), raster(raster) {}

    // A code that cannot be made ends the page at once, with false and the reason in `error`. What
    // was drawn up to then stays on the surface, so the caller has to throw the output away.
    bool Draw(const SheetBook& book, const SheetPage& page, std::string* error) {
        Header(book);
        for (int i = 0; i < page.count; ++i) {
            // Numbers run on through the whole book: the first card of its second page has first =
            // 9 and i = 0, so it is video 10.
            const int number = page.first + i + 1;
            const std::string& name = book.videos[static_cast<std::size_t>(page.first + i)];
            if (!Code(Sheets::CodeText(book, name), Sheets::CodeBox(i), error))
                return false;
            Caption(book, i, number, name);
            CropMarks(Sheets::Card(i));
        }
        // A book that fits on one page carries no sheet number.
        if (page.pagesOfBook > 1) {
            std::vector<std::string> numbers;
            for (const eSheetLanguage language : book.languages)
                numbers.push_back(Sheets::SheetNumber(language, page.pageOfBook, page.pagesOfBook));
            Text(Joined(Distinct(numbers)), eWeight::Regular, 2.8, Sheets::kPageWidthMm / 2,
                 Sheets::kPageHeightMm - 8, eAlign::Centre, kSoft);
        }
        return true;
    }

  private:
    cairo_t* cr;
    bool raster;
    FontPicker fonts;

    // The font depends on the text, so a text has to be measured and drawn with the same string.
    // When the pick has no face, the context keeps the face it had.
    void Use(std::string_view text, eWeight weight, double sizeMm) {
        const PickedFont& font = fonts.Pick(text, weight);
        if (font.face)
            cairo_set_font_face(cr, font.face);
        cairo_set_font_size(cr, sizeMm);
    }

    // Leaves the font selected on the context, which Text relies on. The advance is returned, not
    // the extent of the ink, so spaces at the ends count as well.
    double Width(std::string_view text, eWeight weight, double sizeMm) {
        Use(text, weight, sizeMm);
        cairo_text_extents_t e;
        // Cairo wants a null-terminated string, which a view into a longer text need not be.
        const std::string s(text);
        cairo_text_extents(cr, s.c_str(), &e);
        return e.x_advance;
    }

    void Text(const std::string& text, eWeight weight, double sizeMm, double x, double baseline, eAlign align,
              Colour c) {
        // Needed for left-aligned text too, because Width also selects the font that
        // cairo_show_text then uses.
        const double w = Width(text, weight, sizeMm);
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_move_to(cr, align == eAlign::Centre ? x - w / 2 : x, baseline);
        cairo_show_text(cr, text.c_str());
    }

    // The lines of `text` in at most `maxLines` lines of `width`, at the
    // largest size from `sizeMm` down to `smallest` that fits.
    std::vector<std::string> Fit(const std::string& text, eWeight weight, double& sizeMm, double smallest,
                                 double width, std::size_t maxLines) {
        const std::u32string points = CodePoints(text);
        // One character from U+3000 up, where kana and kanji lie, is enough to have the whole text
        // wrapped by the Japanese rules.
        const bool cjk = std::any_of(points.begin(), points.end(), [](char32_t c) { return c >= 0x3000; });
        const char* language = cjk ? "ja" : nullptr;
        // `sizeMm` goes in and out: on return it is the size the lines were measured at, and the
        // caller has to draw them with it. From 7.0 to 4.5 the sizes tried are 7.0, 6.75 and so
        // on, and max() keeps the last from passing below `smallest`. At that size the lines are
        // returned even if there are more than `maxLines`, so the loop ends but a caller can get
        // more lines than it asked for.
        for (;; sizeMm = std::max(smallest, sizeMm - 0.25)) {
            const double size = sizeMm;
            auto lines = WrapText(
                text, width, [&](std::string_view s) { return Width(s, weight, size); }, language);
            if (lines.size() <= maxLines || sizeMm <= smallest)
                return lines;
        }
    }

    // Drops empty and repeated texts and keeps the order of first appearance. Uzbek and English
    // both label a video "Video 5", so a sheet in Russian, Uzbek and English shows that label
    // once, next to the Russian one.
    static std::vector<std::string> Distinct(const std::vector<std::string>& texts) {
        std::vector<std::string> out;
        for (const std::string& t : texts)
            if (!t.empty() && std::find(out.begin(), out.end(), t) == out.end())
                out.push_back(t);
        return out;
    }

    static std::string Joined(const std::vector<std::string>& texts) {
        std::string out;
        for (const std::string& t : texts)
            out += (out.empty() ? "" : " \u00b7 ") + t;
        return out;
    }

    // Whole `units` side by side, as many to a line as fit in `width`, in at
    // most `maxLines` lines at the largest size from `sizeMm` down to
    // `smallest`; a unit is never broken.
    std::vector<std::string> Pack(const std::vector<std::string>& units, eWeight weight, double& sizeMm,
                                  double smallest, double width, std::size_t maxLines) {
        // The lines are built afresh at each size, since smaller text may let more units share a
        // line. As in Fit, `sizeMm` returns the size used, and at `smallest` the result may exceed
        // `maxLines`.
        for (;; sizeMm = std::max(smallest, sizeMm - 0.2)) {
            std::vector<std::string> lines;
            for (const std::string& unit : units) {
                // A unit joins the last line if the two fit with the dot between them; otherwise
                // it opens a new line, even when it is wider than `width` on its own.
                const std::string longer = lines.empty() ? "" : lines.back() + " \u00b7 " + unit;
                if (!lines.empty() && Width(longer, weight, sizeMm) <= width)
                    lines.back() = longer;
                else
                    lines.push_back(unit);
            }
            if (lines.size() <= maxLines || sizeMm <= smallest)
                return lines;
        }
    }

    void Header(const SheetBook& book) {
        const double width = kHeadingWidthMm;
        const double centre = Sheets::kPageWidthMm / 2;
        std::vector<std::string> hints;
        for (const eSheetLanguage language : book.languages)
            hints.push_back(book.link.empty() ? Sheets::Hint(language) : Sheets::LinkHint(language));
        // Repeats go before the hints are counted, or the heading would reserve lines that stay
        // empty. Three hints take 3 * 4.05 mm, so their block starts at 75 - 2 - 12.15 = 60.85 mm.
        hints = Distinct(hints);
        // The hints, one line per language, end the heading; the titles fill what is above them.
        const double hintsTop = kHeaderBottomMm - 2 - static_cast<double>(hints.size()) * kHintLineMm;
        // y is a baseline, not the top of a line. The first title line sits at 22 mm, and two
        // lines at the full 7.0 mm bring y to 39.5.
        double y = kMarginMm + 6;
        double titleSize = 7.0;
        for (const std::string& line : Fit(book.title, eWeight::Bold, titleSize, 4.5, width, 2)) {
            Text(line, eWeight::Bold, titleSize, centre, y, eAlign::Centre, kInk);
            y += titleSize * 1.25;
        }
        y += 1.5;
        for (const std::string& other : book.otherTitles) {
            double size = 4.2;
            for (const std::string& line : Fit(other, eWeight::Regular, size, 3.0, width, 2)) {
                // The break leaves only this title, but y never moves back up, so titles after it
                // stop at their first line too. With three hints the lowest baseline allowed is
                // 59.85 mm.
                if (y > hintsTop - 1)
                    break;
                Text(line, eWeight::Regular, size, centre, y, eAlign::Centre, kInk);
                y += size * 1.3;
            }
        }
        // With three hints the first baseline is at most 60.85 + 3 = 63.85 mm, and one line each
        // at 4.05 mm steps puts the last at 71.95 or higher, clear of the cards at 80.
        y = std::min(y + 1.5, hintsTop + kHintSizeMm); // right under the titles, within the heading
        for (const std::string& hint : hints) {
            double size = kHintSizeMm;
            for (const std::string& line : Fit(hint, eWeight::Regular, size, 2.4, width, 1)) {
                Text(line, eWeight::Regular, size, centre, std::min(y, kHeaderBottomMm - 1), eAlign::Centre,
                     kSoft);
                y += kHintLineMm;
            }
        }
    }

    bool Code(const std::string& text, const MmRect& box, std::string* error) {
        // Medium correction: a code still reads with part of it scuffed or glared.
        std::string reason;
        const qrcodes::QrModules modules =
            qrcodes::QrEncoder::Modules(text, qrcodes::eErrorCorrection::Medium, &reason);
        const int n = modules.count;
        // Returning before cairo_save keeps the context's saves and restores paired for the
        // caller.
        if (n <= 0) {
            if (error)
                *error = reason.empty() ? "\"" + text + "\" gave no QR code"
                                        : "\"" + text + "\" does not fit in a QR code: " + reason;
            return false;
        }
        cairo_save(cr);
        double x = box.x, y = box.y, side = box.w;
        // At 150 dpi the first card's code starts 26 mm, or 153.5 pixels, from the left and is
        // 200.8 pixels wide. With 29 modules each would be 6.92 pixels, and rounding the edges
        // makes them 6 or 7.
        if (raster) {
            // Module edges on whole device pixels (each module a pixel wider or
            // narrower than the next at most), so the modules stay sharp and the
            // code keeps its size.
            cairo_user_to_device(cr, &x, &y);
            double unused = 0;
            cairo_user_to_device_distance(cr, &side, &unused);
            // x, y and side are in device pixels by now, so the millimetre scale has to go or it
            // would apply twice. cairo_restore brings it back.
            cairo_identity_matrix(cr);
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        }
        // Each edge is worked out from the origin, not by adding up rounded modules, so rounding
        // errors do not pile up and neighbouring modules meet without a gap or an overlap.
        auto edge = [&](double origin, int i) {
            const double at = origin + side * i / n;
            return raster ? std::round(at) : at;
        };
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int row = 0; row < n; ++row)
            for (int col = 0; col < n;) {
                if (!modules.Dark(col, row)) {
                    ++col;
                    continue;
                }
                // Dark modules next to each other in a row become one rectangle, so no hairline
                // can show between them where a PDF viewer smooths edges.
                const int start = col;
                while (col < n && modules.Dark(col, row))
                    ++col;
                const double left = edge(x, start), top = edge(y, row);
                cairo_rectangle(cr, left, top, edge(x, col) - left, edge(y, row + 1) - top);
            }
        cairo_fill(cr);
        cairo_restore(cr);
        return true;
    }

    void Caption(const SheetBook& book, int index, int number, const std::string& name) {
        const MmRect card = Sheets::Card(index);
        const double centre = card.x + card.w / 2;
        std::vector<std::string> labels;
        for (const eSheetLanguage language : book.languages)
            labels.push_back(Sheets::VideoLabel(language, number));
        double size = 4.2;
        // The code ends 7 + 34 = 41 mm down the card. Two label lines at 4.2 mm and two name lines
        // at 2.8 mm have their baselines at 46.5, 51.54, 57.18 and 60.54 mm, the last still within
        // the limit of 61.5. Lines of the name beyond that limit are left out.
        double y = card.y + 46.5;
        for (const std::string& line : Pack(Distinct(labels), eWeight::Bold, size, 3.0, card.w - 4, 2)) {
            Text(line, eWeight::Bold, size, centre, y, eAlign::Centre, kInk);
            y += size * 1.2;
        }
        size = 2.8;
        y += 0.6;
        for (const std::string& line : Fit(name, eWeight::Regular, size, 2.0, card.w - 4, 2)) {
            if (y > card.y + card.h - 0.5)
                break;
            Text(line, eWeight::Regular, size, centre, y, eAlign::Centre, kSoft);
            y += size * 1.2;
        }
    }

    void CropMarks(const MmRect& card) {
        cairo_save(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 0.15);
        for (const double cx : {card.x, card.x + card.w})
            for (const double cy : {card.y, card.y + card.h}) {
                // cx and cy are the very values compared with, so == is exact here. Left and top
                // corners point outwards with -1, right and bottom ones with 1.
                const double dx = cx == card.x ? -1 : 1;
                const double dy = cy == card.y ? -1 : 1;
                // A short line along each edge, beyond the corner, so the cut leaves no mark on the card.
                cairo_move_to(cr, cx + dx * kMarkOffsetMm, cy);
                cairo_line_to(cr, cx + dx * (kMarkOffsetMm + kMarkLengthMm), cy);
                cairo_move_to(cr, cx, cy + dy * kMarkOffsetMm);
                cairo_line_to(cr, cx, cy + dy * (kMarkOffsetMm + kMarkLengthMm));
            }
        cairo_stroke(cr);
        cairo_restore(cr);
    }
};

std::string CairoError(cairo_status_t status) {
    return cairo_status_to_string(status);
}

// Renaming puts the finished file in place of an existing target in one step. If it fails, the
// partial file is removed, and the message is made first because remove writes to the same `ec`.
bool Replace(const std::filesystem::path& partial, const std::filesystem::path& target, std::string* error) {
    std::error_code ec;
    std::filesystem::rename(partial, target, ec);
    if (!ec)
        return true;
    if (error)
        *error = "cannot write " + target.string() + ": " + ec.message();
    std::filesystem::remove(partial, ec);
    return false;
}

// "out/sheets.pdf" gives "out/.sheets.pdf.partial". Both names share a folder, so that the rename
// in Replace stays within one file system.
std::filesystem::path PartialOf(const std::filesystem::path& target) {
    return target.parent_path() / ("." + target.filename().string() + ".partial");
}

} // namespace

// Books without videos are returned as well; Pages leaves them out. With `only` empty, the hint
// and label languages are SheetBook's default three, plus Japanese when IsJapanese says so, while
// titles are looked up in all four.
std::vector<SheetBook> Sheets::BooksOf(const BooksData& catalogue, const std::vector<eSheetLanguage>& only) {
    std::vector<SheetBook> books;
    for (const BookItemPtr& item : catalogue.books) {
        const LocalizedData& name = item->name;
        // The explicit return type makes this a reference into the catalogue item; a deduced one
        // would copy the string.
        auto titleIn = [&](eSheetLanguage language) -> const std::string& {
            switch (language) {
            case eSheetLanguage::Russian:
                return name.ru;
            case eSheetLanguage::Uzbek:
                return name.uz;
            case eSheetLanguage::English:
                break;
            case eSheetLanguage::Japanese:
                return name.jp;
            }
            return name.en;
        };
        SheetBook book;
        // The English title names the PNG pages whatever `only` asks for, so the file names stay
        // the same from one language to another.
        book.pageName = name.en;
        book.videos = item->video_ru;
        std::vector<eSheetLanguage> titles;
        if (only.empty()) {
            if (item->IsJapanese())
                book.languages.push_back(eSheetLanguage::Japanese);
            // The English title, the book's identity, leads; the others follow.
            titles = {eSheetLanguage::English, eSheetLanguage::Russian, eSheetLanguage::Uzbek,
                      eSheetLanguage::Japanese};
        } else {
            book.languages = only;
            titles = only;
        }
        // With English "A", Russian "B", Uzbek "A" and no Japanese title, `title` becomes "A" and
        // `otherTitles` holds just "B".
        for (const eSheetLanguage language : titles) {
            const std::string& title = titleIn(language);
            if (title.empty())
                continue;
            if (book.title.empty())
                book.title = title;
            else if (title != book.title && std::find(book.otherTitles.begin(), book.otherTitles.end(),
                                                      title) == book.otherTitles.end())
                book.otherTitles.push_back(title);
        }
        // Still empty when the book has no title in the languages of `only`.
        if (book.title.empty())
            book.title = name.en;
        books.push_back(std::move(book));
    }
    return books;
}

// The match is exact and case matters: "RU" and an empty code both give nullopt.
std::optional<eSheetLanguage> Sheets::LanguageOf(std::string_view code) {
    if (code == "ru")
        return eSheetLanguage::Russian;
    if (code == "uz")
        return eSheetLanguage::Uzbek;
    if (code == "en")
        return eSheetLanguage::English;
    if (code == "jp" || code == "ja")
        return eSheetLanguage::Japanese;
    return std::nullopt;
}

std::string Sheets::Hint(eSheetLanguage language) {
    switch (language) {
    case eSheetLanguage::Russian:
        return "Наведите камеру приложения на код, чтобы посмотреть его видео";
    case eSheetLanguage::Uzbek:
        return "Videoni koʻrish uchun ilova kamerasini kodga qarating";
    case eSheetLanguage::English:
        break;
    case eSheetLanguage::Japanese:
        return "アプリのカメラをコードに向けると、その動画が再生されます";
    }
    return "Point the app's camera at a code to play its video";
}

std::string Sheets::LinkHint(eSheetLanguage language) {
    switch (language) {
    case eSheetLanguage::Russian:
        return "Наведите камеру телефона или приложения на код — начнётся видео";
    case eSheetLanguage::Uzbek:
        return "Videoni koʻrish uchun telefon yoki ilova kamerasini kodga qarating";
    case eSheetLanguage::English:
        break;
    case eSheetLanguage::Japanese:
        return "スマートフォンかアプリのカメラをコードに向けると、その動画が再生されます";
    }
    return "Point your phone's camera or the app's camera at a code to play its video";
}

std::string Sheets::CodeText(const SheetBook& book, const std::string& video) {
    return book.link.empty() ? video : VideoAddress::CodeFor(book.link, video);
}

// The word and the number are held together by a no-break space.
std::string Sheets::VideoLabel(eSheetLanguage language, int number) {
    const std::string n = std::to_string(number);
    switch (language) {
    case eSheetLanguage::Russian:
        return "Видео\u00a0" + n;
    case eSheetLanguage::Uzbek:
    case eSheetLanguage::English:
        break;
    case eSheetLanguage::Japanese:
        return "動画\u00a0" + n;
    }
    return "Video\u00a0" + n;
}

std::string Sheets::SheetNumber(eSheetLanguage language, int page, int pages) {
    const std::string p = std::to_string(page), of = std::to_string(pages);
    switch (language) {
    case eSheetLanguage::Russian:
        return "Лист " + p + " из " + of;
    case eSheetLanguage::Uzbek:
        return "Varaq " + p + "/" + of;
    case eSheetLanguage::English:
        break;
    case eSheetLanguage::Japanese:
        return "シート " + p + "/" + of;
    }
    return "Sheet " + p + " of " + of;
}

std::vector<SheetPage> Sheets::Pages(const std::vector<SheetBook>& books) {
    std::vector<SheetPage> pages;
    int bookNumber = 0;
    for (std::size_t b = 0; b < books.size(); ++b) {
        const int videos = static_cast<int>(books[b].videos.size());
        if (videos == 0)
            continue; // nothing to scan
        // Counted after the skip, so it can fall behind b + 1. `b` stays the index into the vector
        // given here, and a caller has to look pages up in that same vector.
        ++bookNumber;
        // Division rounding up: 20 videos give (20 + 8) / 9 = 3 pages, which start at videos 0, 9
        // and 18 and hold 9, 9 and 2.
        const int count = (videos + kCodesPerPage - 1) / kCodesPerPage;
        for (int p = 0; p < count; ++p)
            pages.push_back({b, bookNumber, p * kCodesPerPage,
                             std::min(kCodesPerPage, videos - p * kCodesPerPage), p + 1, count});
    }
    return pages;
}

// `index` runs from 0 to 8, row by row. Card 0 is at (16, 80); card 4 is in the middle column and
// row, at (16 + 62, 80 + 70) = (78, 150). An index of 9 would start at 290 mm and run off the
// page.
MmRect Sheets::Card(int index) {
    const double gridWidth = kColumns * kCardWidthMm + (kColumns - 1) * kGutterMm;
    const double left = (kPageWidthMm - gridWidth) / 2;
    const int col = index % kColumns;
    const int row = index / kColumns;
    return {left + col * (kCardWidthMm + kGutterMm), kGridTopMm + row * (kCardHeightMm + kGutterMm),
            kCardWidthMm, kCardHeightMm};
}

MmRect Sheets::CodeBox(int index) {
    const MmRect card = Card(index);
    return {card.x + (card.w - kCodeSideMm) / 2, card.y + kCodeTopMm, kCodeSideMm, kCodeSideMm};
}

bool Sheets::WritePdf(const std::vector<SheetBook>& books, const std::string& path, std::string* error) {
    const auto pages = Pages(books);
    if (pages.empty()) {
        if (error)
            *error = "no book has videos: there is nothing to print";
        return false;
    }
    const std::filesystem::path target(path);
    const std::filesystem::path partial = PartialOf(target);
    cairo_surface_t* surface =
        cairo_pdf_surface_create(partial.c_str(), kPageWidthMm * kPointsPerMm, kPageHeightMm * kPointsPerMm);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "QR code sheets");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "bookcompanion-publish");
    cairo_t* cr = cairo_create(surface);
    // cairo_create turns a failed surface into a context in an error state, so this one check also
    // catches a file that could not be opened.
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    std::string why = ok ? "" : CairoError(cairo_status(cr));
    {
        // The block keeps the drawer and its fonts alive until cairo_surface_finish, which writes
        // out the rest of the PDF, embedded fonts included.
        PageDrawer drawer(cr, /*raster=*/false);
        for (const SheetPage& page : pages) {
            if (!ok)
                break;
            // Without the save and restore, the scale would multiply from page to page.
            cairo_save(cr);
            cairo_scale(cr, kPointsPerMm, kPointsPerMm);
            ok = drawer.Draw(books[page.book], page, &why);
            cairo_restore(cr);
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        cairo_surface_finish(surface);
    }
    // A write error may show up as late as the finish call, so the status is read after it, and
    // before the surface is destroyed.
    if (ok && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        ok = false;
        why = "cannot write " + path + ": " + CairoError(cairo_surface_status(surface));
    }
    cairo_surface_destroy(surface);
    if (!ok) {
        std::error_code ec;
        std::filesystem::remove(partial, ec);
        if (error)
            *error = why;
        return false;
    }
    return Replace(partial, target, error);
}

// Pages are finished one at a time: after an error the earlier ones stay in the folder and in
// `written`. With no page to draw, the folder is still made and the result is true, where WritePdf
// reports an error.
bool Sheets::WritePngs(const std::vector<SheetBook>& books, const std::string& folder, double dpi,
                       std::vector<std::string>* written, std::string* error) {
    const auto pages = Pages(books);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (error)
            *error = "cannot make the folder " + folder + ": " + ec.message();
        return false;
    }
    // At 150 dpi the page is 1240 by 1754 pixels.
    const int width = static_cast<int>(std::lround(kPageWidthMm / 25.4 * dpi));
    const int height = static_cast<int>(std::lround(kPageHeightMm / 25.4 * dpi));
    for (const SheetPage& page : pages) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cairo_t* cr = cairo_create(surface);
        // A new image surface starts out black in this format, and the black codes need a white
        // ground.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_scale(cr, dpi / 25.4, dpi / 25.4);
        std::string why;
        bool ok;
        {
            PageDrawer drawer(cr, /*raster=*/true);
            ok = drawer.Draw(books[page.book], page, &why);
        }
        cairo_destroy(cr);
        const SheetBook& book = books[page.book];
        const std::string name =
            PngName(page.bookNumber, book.pageName.empty() ? book.title : book.pageName, page.pageOfBook);
        const std::filesystem::path target = std::filesystem::path(folder) / name;
        const std::filesystem::path partial = PartialOf(target);
        if (ok) {
            const cairo_status_t status = cairo_surface_write_to_png(surface, partial.c_str());
            if (status != CAIRO_STATUS_SUCCESS) {
                ok = false;
                why = "cannot write " + target.string() + ": " + CairoError(status);
                std::filesystem::remove(partial, ec);
            }
        }
        cairo_surface_destroy(surface);
        if (!ok) {
            if (error)
                *error = why;
            return false;
        }
        if (!Replace(partial, target, error))
            return false;
        if (written)
            written->push_back(name);
    }
    return true;
}

std::string Sheets::PngName(int bookNumber, std::string_view title, int pageOfBook) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", bookNumber);
    std::string slug;
    for (const char c : title) {
        const auto u = static_cast<unsigned char>(c);
        // Each run of other characters, the bytes of non-ASCII letters included, becomes a single
        // underscore, with none at the start. The unsigned value matters because std::isalnum is
        // undefined for negative ones.
        if (std::isalnum(u) && u < 0x80)
            slug += static_cast<char>(std::tolower(u));
        else if (!slug.empty() && slug.back() != '_')
            slug += '_';
    }
    while (!slug.empty() && slug.back() == '_')
        slug.pop_back();
    // A title without an ASCII letter or digit, such as one all in Cyrillic, ends up here: for the
    // third book the name is "03_book.png". The number in front keeps such books apart.
    if (slug.empty())
        slug = "book";
    std::string name = std::string(number) + "_" + slug;
    if (pageOfBook > 1)
        name += "_" + std::to_string(pageOfBook);
    return name + ".png";
}

} // namespace publish
