// sheets: the PDF, rendered by poppler's pdftoppm, gives back every video
// name from its codes, page by page, each code at least 25 mm wide; its text
// carries the titles in Russian and Japanese and the captions; the PNG pages
// are the same drawing. Text is set in fonts that have its characters and
// broken into lines where Unicode allows.

#include "PublishFixture.h"

#include "FontPicker.h"
#include "Sheets.h"
#include "TextWrap.h"

#include "support/PageCodes.h"

#include <cmath>

namespace publishtest {
namespace {

using publish::SheetBook;
using publish::Sheets;

// Prints code sheets for a fixed set of books and reads the codes back from the finished pages,
// through a rendered PDF and through PNG files. This sample set feeds both ways: a book of eleven
// videos that spills onto a second sheet, one without videos that must get no sheet, and one whose
// file names grow longer, so its codes need more modules. The sheet tests depend on those counts
// and on the order of the books. Fonts and line breaking are tested at the end without drawing a
// sheet.
std::vector<SheetBook> TwoBooks() {
    SheetBook hare{"Moon Hare and the Very Long Title That Needs Two Lines on Its Sheet",
                   {"Лунный заяц", "Oy quyonchasi va oʻrmon", "月のうさぎ"},
                   {}};
    for (int i = 1; i <= 11; ++i)
        hare.videos.push_back("moon_hare_" + std::to_string(i) + ".mp4");
    SheetBook none{"No Videos", {}, {}};
    SheetBook tree{"Tall Tree",
                   {"Высокое дерево"},
                   {"tree_01.mp4", "tree_02_with_a_rather_long_file_name.mp4",
                    "tree_03_whose_name_is_long_enough_to_need_many_more_modules_in_its_code.mp4"}};
    return {hare, none, tree};
}

std::string Pdftotext(const fs::path& pdf) {
    // The final "-" sends the text to standard output, where the child process's output picks it
    // up.
    const auto r = publish::ChildProcess::Run({"pdftotext", "-layout", pdf.string(), "-"});
    // An EXPECT, because GoogleTest's ASSERT macros return without a value and so do not compile
    // in a function that returns one.
    EXPECT_TRUE(r.Succeeded()) << r.error << r.output;
    return r.output;
}

// Every code in the picture is at least 25 mm wide on paper; returns how many were measured.
int ExpectCodesAtLeast25mm(const engine::DecodedImage& picture, double dpi) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true);
    // The view points into the picture's pixels without copying them, so the picture has to
    // outlive it. RGBX steps over the alpha byte.
    const ZXing::ImageView view(picture.rgba.data(), picture.width, picture.height, ZXing::ImageFormat::RGBX);
    int measured = 0;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        const auto a = r.position().topLeft(), b = r.position().topRight();
        // Pixels over dots per inch give inches, times 25.4 millimetres. At 150 dpi a code of 148
        // pixels measures 25.06 mm and passes, while 147 pixels give 24.89 mm and fail. hypot
        // keeps the length right for an edge that is slightly tilted.
        const double mm = std::hypot(b.x - a.x, b.y - a.y) / dpi * 25.4;
        EXPECT_GE(mm, 25.0) << r.text();
        ++measured;
    }
    // Callers compare this with the number of codes expected; otherwise a page on which none was
    // found would pass.
    return measured;
}

class SheetsTest : public ::testing::Test {
  protected:
    engine::TempFolder temp{"bc-sheets"};
    fs::path work = temp.Path();
};

TEST_F(SheetsTest, ThePdfsCodesReadBackAsTheVideoNamesPageByPage) {
    const auto books = TwoBooks();
    std::string error;
    ASSERT_TRUE(Sheets::WritePdf(books, (work / "sheets.pdf").string(), &error)) << error;
    const auto pages = Sheets::Pages(books);
    ASSERT_EQ(pages.size(), 3u); // 9 + 2 codes of the first book, none of the second, 2 of the third

    const int dpi = 150;
    const auto rendered = testsupport::RenderPdf(work / "sheets.pdf", work / "rendered", dpi);
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(rendered.size(), pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const auto picture = testsupport::ReadPng(rendered[p]);
        ASSERT_TRUE(picture);
        // A page refers to its book by the position in the full list, so the third page points to
        // book 2 and the empty book 1 is skipped.
        const SheetBook& book = books[pages[p].book];
        // The page's share of the videos: the second page starts at 9 and takes 2, which gives
        // moon_hare_10.mp4 and moon_hare_11.mp4.
        std::vector<std::string> want(book.videos.begin() + pages[p].first,
                                      book.videos.begin() + pages[p].first + pages[p].count);
        // Both sides are compared in sorted order, so this proves which codes are on the page, not
        // where they stand.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(testsupport::ReadAllCodes(*picture), want);

        EXPECT_EQ(ExpectCodesAtLeast25mm(*picture, dpi), pages[p].count);
    }
    const std::string text = Pdftotext(work / "sheets.pdf");
    // "Video 11" shows that the numbering runs on across a book's sheets, and "Sheet 2 of 2" that
    // sheets are counted within one book.
    for (const char* expected : {"Лунный заяц", "月のうさぎ", "Oy quyonchasi va oʻrmon", "Video 11",
                                 "Video 2", "moon_hare_10.mp4", "Tall Tree", "Sheet 2 of 2"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in:\n" << text;
    EXPECT_EQ(text.find("No Videos"), std::string::npos);
}

TEST_F(SheetsTest, PngPagesAreTheSameDrawing) {
    const auto books = TwoBooks();
    std::vector<std::string> written;
    std::string error;
    // 80 dpi: a code of many modules gets under 3 pixels a module, and must keep its size.
    const double dpi = 80;
    ASSERT_TRUE(Sheets::WritePngs(books, (work / "pages").string(), dpi, &written, &error)) << error;
    // The number in front counts printed books, not list positions: "Tall Tree" is third in the
    // list but gets 02. A book's second sheet gets _2 at the end.
    EXPECT_EQ(written, (std::vector<std::string>{
                           "01_moon_hare_and_the_very_long_title_that_needs_two_lines_on_its_sheet.png",
                           "01_moon_hare_and_the_very_long_title_that_needs_two_lines_on_its_sheet_2.png",
                           "02_tall_tree.png"}));
    const auto second = testsupport::ReadPng(work / "pages" / written[1]);
    ASSERT_TRUE(second);
    // 210 mm / 25.4 * 80 is 661.4 and 297 mm / 25.4 * 80 is 935.4, both cut to whole pixels.
    EXPECT_EQ(second->width, 661); // A4 at 80 dpi
    EXPECT_EQ(second->height, 935);
    EXPECT_EQ(testsupport::ReadAllCodes(*second),
              (std::vector<std::string>{"moon_hare_10.mp4", "moon_hare_11.mp4"}));
    const auto third = testsupport::ReadPng(work / "pages" / written[2]);
    ASSERT_TRUE(third);
    // Compared without sorting, which works because these three names are already in sorted order.
    EXPECT_EQ(testsupport::ReadAllCodes(*third), books[2].videos);
    EXPECT_EQ(ExpectCodesAtLeast25mm(*third, dpi), 3);
}

TEST_F(SheetsTest, WhatCannotBePrintedIsRefusedAndLeavesNoFile) {
    std::string error;
    // A QR code holds at most 2953 bytes, and lower-case letters need its byte mode, so 8000 of
    // them cannot fit at any size.
    EXPECT_FALSE(
        Sheets::WritePdf({{"Long", {}, {std::string(8000, 'x')}}}, (work / "a.pdf").string(), &error));
    EXPECT_NE(error.find("does not fit in a QR code"), std::string::npos) << error;
    // The list is not empty, but its one book has no videos, so no page comes out of it.
    EXPECT_FALSE(Sheets::WritePdf({{"Empty", {}, {}}}, (work / "b.pdf").string(), &error));
    EXPECT_NE(error.find("nothing to print"), std::string::npos) << error;
    EXPECT_FALSE(Sheets::WritePdf(TwoBooks(), (work / "no" / "such" / "c.pdf").string(), &error));
    // Looks at the whole folder, so it covers all three attempts, including a folder "no" created
    // on the way to c.pdf.
    EXPECT_TRUE(fs::is_empty(work)) << "a partial file was left";
}

TEST(SheetFonts, EveryTitleGetsAFontWithAllItsCharacters) {
    publish::FontPicker fonts;
    // Latin, Cyrillic, the Uzbek letter ʻ, kana and kanji: fonts often lack some of these.
    for (const char* text : {"Ferris Fox and the Forest of Lanterns", "Лисёнок Феррис и лес фонариков",
                             "Ferris tulkicha va fonuslar oʻrmoni", "キツネのフェリスとランタンの森",
                             "雨雲ニンバス、町へ行く"}) {
        for (const auto weight : {publish::eWeight::Regular, publish::eWeight::Bold}) {
            const auto& picked = fonts.Pick(text, weight);
            EXPECT_NE(picked.face, nullptr) << text;
            // Having a face is not enough, since it may still miss characters of the text. The
            // family is printed to show which font fell short.
            EXPECT_TRUE(picked.coversText) << text << ": " << picked.family;
        }
    }
}

TEST(SheetTextWrap, BreaksWhereUnicodeAllowsAndCutsOnlyWhatCannotBreak) {
    // One unit per code point: the tests see where lines break, not how wide glyphs are.
    const publish::MeasureText count = [](std::string_view s) {
        // Bytes would mislead here: "Лисёнок" is 7 code points but 14 bytes in UTF-8, and would
        // not fit in a width of 10.
        return static_cast<double>(publish::CodePoints(s).size());
    };
    struct Case {
        const char* text;
        double width;
        const char* language;
        std::vector<std::string> lines;
    };
    // In the first row "Ferris Fox" takes 10 of 12 and " and" would make 14, so the line ends
    // there and the space at the break is dropped. The file name has no place to break, so its 25
    // characters are cut into 10, 10 and 5. An empty text gives no lines at all, not one empty
    // line.
    const Case cases[] = {
        {"Ferris Fox and the Forest", 12, nullptr, {"Ferris Fox", "and the", "Forest"}},
        {"Лисёнок Феррис и лес", 10, nullptr, {"Лисёнок", "Феррис и", "лес"}},
        {"a_very_long_file_name.mp4", 10, nullptr, {"a_very_lon", "g_file_nam", "e.mp4"}},
        {"fits", 10, nullptr, {"fits"}},
        {"", 10, nullptr, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(publish::WrapText(c.text, c.width, count, c.language), c.lines) << c.text;

    // Japanese breaks between characters, but never before closing punctuation.
    const std::string japanese = "キツネのフェリスとランタンの森、ニンバスのおはなし。";
    const auto lines = publish::WrapText(japanese, 5, count, "ja");
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(count(line), 5) << line;
        // front() needs a line with at least one character, so the wrapper must not return empty
        // lines here.
        const char32_t first = publish::CodePoints(line).front();
        EXPECT_NE(first, U'、') << line;
        EXPECT_NE(first, U'。') << line;
        joined += line;
    }
    // The text has no spaces to drop at a break, so the lines put together must give it back
    // unchanged.
    EXPECT_EQ(joined, japanese);
    EXPECT_GE(lines.size(), 5u);
}

} // namespace
} // namespace publishtest
