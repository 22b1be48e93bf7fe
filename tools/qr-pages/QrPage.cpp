/*
 * Turns catalogue JSON into printable pages of QR codes and names the file for each page.
 * ReadCatalogue yields the books in file order; a caller then steps through a book's videos by
 * kCodesPerPage, asking Render for a page and FileName for its name. Render works from the title
 * down and takes each code's place from Box, so codes and captions share one layout. No state is
 * kept between calls, and failures come back as nullopt with a reason in the error string.
 */
#include "QrPage.h"

#include "BitmapFont.h"

#include "engine/media/QrEncoder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qrpages {

namespace {

constexpr int kMargin = 80;
constexpr int kTitleScale = 5;
constexpr int kTitleTop = 90;
constexpr int kGridTop = 380;
// Render spends 12 px on a gap and 44 on the caption line, which leaves 54 for the name: one line
// at scale 3 (30 px) or two at scale 2 (40 px).
constexpr int kCaptionHeight = 110; // "Video N" and the file name under a code
constexpr Rgba kInk{20, 24, 32, 255};
constexpr Rgba kSoft{90, 98, 112, 255};

// Rounds up: 5 codes in 2 columns take (5 + 1) / 2 = 3 rows.
int Rows(int count) {
    return (count + QrPage::kColumns - 1) / QrPage::kColumns;
}

// Overwrites the pixels, alpha included, without blending. The loop bounds are clipped to the
// page, so a rectangle that sticks out is cut off.
void Fill(engine::Texture& page, int x, int y, int w, int h, Rgba c) {
    auto& px = page.MutablePixels();
    for (int yy = std::max(0, y); yy < std::min(page.Height(), y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(page.Width(), x + w); ++xx) {
            const std::size_t i = (static_cast<std::size_t>(yy) * static_cast<std::size_t>(page.Width()) +
                                   static_cast<std::size_t>(xx)) *
                                  4;
            px[i] = c.r;
            px[i + 1] = c.g;
            px[i + 2] = c.b;
            px[i + 3] = c.a;
        }
}

void Centered(engine::Texture& page, int centerX, int y, const std::string& text, int scale, Rgba c) {
    BitmapFont::Draw(page, centerX - BitmapFont::TextWidth(text, scale) / 2, y, text, scale, c);
}

} // namespace

// Cells are 540 px wide. Three rows give cells 431 px high and codes of min(460, 321) = 321 px;
// one or two rows reach the 560 px cap and give 450 px. The codes of one page need the same
// `count`, or their sizes and rows would not match.
CodeBox QrPage::Box(int index, int count) {
    const int cellWidth = (kWidth - 2 * kMargin) / kColumns;
    // At least one row, so a count of 0 does not divide by zero below.
    const int rows = std::max(1, Rows(count));
    const int cellHeight = std::min(560, (kHeight - kMargin - kGridTop) / rows);
    const int size = std::min(cellWidth - 80, cellHeight - kCaptionHeight);
    const int row = index / kColumns;
    const int col = index % kColumns;
    // A last row with a single code centres it.
    const bool alone = count % kColumns == 1 && index == count - 1;
    // Half a cell to the right: 80 + 270 = 350, which puts the cell's middle at 620, the middle of
    // the page.
    const int cellX = alone ? kMargin + cellWidth / 2 : kMargin + col * cellWidth;
    return {cellX + (cellWidth - size) / 2, kGridTop + row * cellHeight, size};
}

std::optional<engine::Texture> QrPage::Render(const PageBook& book, int first, std::string* error) {
    engine::Texture page(kWidth, kHeight);
    std::fill(page.MutablePixels().begin(), page.MutablePixels().end(), std::uint8_t{255});

    const int textWidth = kWidth - 2 * kMargin;
    int y = kTitleTop;
    for (const std::string& line : BitmapFont::Wrap(book.title, kTitleScale, textWidth)) {
        Centered(page, kWidth / 2, y, line, kTitleScale, kInk);
        y += BitmapFont::kLineHeight * kTitleScale;
    }
    Centered(page, kWidth / 2, y + 20, "Point the app's camera at a code to play its video", 3, kSoft);
    Fill(page, kMargin, kGridTop - 50, textWidth, 4, kSoft);

    // The last page may hold fewer: 8 videos with `first` = 6 leave 2, captioned Video 7 and Video
    // 8. `first` must be below the number of videos, or the page gets a heading and no codes.
    const int count = std::min<int>(kCodesPerPage, static_cast<int>(book.videos.size()) - first);
    for (int i = 0; i < count; ++i) {
        const int number = first + i + 1;
        const std::string& name = book.videos[static_cast<std::size_t>(first + i)];
        const CodeBox box = Box(i, count);
        std::string why;
        const engine::Texture code = engine::QrEncoder::EncodeRgba(name, box.size, &why);
        if (code.IsEmpty()) {
            if (error)
                *error = "'" + name + "': " + why;
            return std::nullopt;
        }
        // A code that needs more modules than fit comes out wider: shown whole, centred.
        const int x = box.x + (box.size - code.Width()) / 2;
        engine::QrEncoder::ComposeRgba(page, code, x, box.y);
        // Measured from the taller of box and code, so a code that outgrew its box pushes its
        // caption down instead of being overprinted.
        const int captionY = box.y + std::max(box.size, code.Height()) + 12;
        const int centerX = box.x + box.size / 2;
        Centered(page, centerX, captionY, "Video " + std::to_string(number), 4, kInk);
        const int nameScale = BitmapFont::TextWidth(name, 3) <= box.size + 60 ? 3 : 2;
        int lineY = captionY + BitmapFont::kLineHeight * 4 + 4;
        for (const std::string& line : BitmapFont::Wrap(name, nameScale, box.size + 60)) {
            Centered(page, centerX, lineY, line, nameScale, kSoft);
            lineY += BitmapFont::kLineHeight * nameScale;
        }
    }
    return page;
}

std::string QrPage::FileName(int bookNumber, std::string_view title, int pageOfBook) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", bookNumber);
    std::string slug;
    for (char c : title) {
        // The character functions need a non-negative value, and a plain char may be negative for
        // UTF-8 bytes. A run of other characters gives one underscore, and none at the start:
        // "Pip's  Map!" becomes "pip_s_map_" before the end is trimmed.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) && u < 0x80)
            slug += static_cast<char>(std::tolower(u));
        else if (!slug.empty() && slug.back() != '_')
            slug += '_';
    }
    while (!slug.empty() && slug.back() == '_')
        slug.pop_back();
    // Reached when the title has no ASCII letter or digit; the book number still tells such files
    // apart.
    if (slug.empty())
        slug = "book";
    std::string name = std::string(number) + "_" + slug;
    if (pageOfBook > 1)
        name += "_" + std::to_string(pageOfBook);
    return name + ".png";
}

std::optional<std::vector<PageBook>> QrPage::ReadCatalogue(std::string_view json, std::string* error) {
    auto fail = [&](std::string text) -> std::optional<std::vector<PageBook>> {
        if (error)
            *error = std::move(text);
        return std::nullopt;
    };
    // The last argument turns exceptions off: malformed text gives a discarded value, tested next.
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_array())
        return fail("not a JSON array of books");
    std::vector<PageBook> books;
    for (const auto& item : doc) {
        if (!item.is_object())
            return fail("a catalogue entry is not an object");
        PageBook book;
        // Missing or wrongly typed fields are tolerated: the title stays empty and videos that are
        // not strings are skipped. The type is tested first because get throws on a mismatch.
        if (auto name = item.find("name"); name != item.end() && name->is_object())
            if (auto en = name->find("en"); en != name->end() && en->is_string())
                book.title = en->get<std::string>();
        if (auto videos = item.find("video_ru"); videos != item.end() && videos->is_array())
            for (const auto& v : *videos)
                if (v.is_string())
                    book.videos.push_back(v.get<std::string>());
        books.push_back(std::move(book));
    }
    return books;
}

} // namespace qrpages
