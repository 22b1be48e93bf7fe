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

#include "catalogue/BookItem.h"
#include "qr/VideoAddress.h"

#include <cmath>

namespace publishtest {
namespace {

using publish::SheetBook;
using publish::Sheets;

// Two books with videos stand around one without, so the tests see that the middle one is skipped
// while the page of the last still points at the right index.
std::vector<SheetBook> TwoBooks() {
    SheetBook hare{"Moon Hare and the Very Long Title That Needs Two Lines on Its Sheet",
                   {"Лунный заяц", "Oy quyonchasi va oʻrmon", "月のうさぎ"},
                   {}};
    // Eleven videos fill one page of 9 codes and leave 2 for a second. The numbers are not padded,
    // so as text moon_hare_10 sorts before moon_hare_2.
    for (int i = 1; i <= 11; ++i)
        hare.videos.push_back("moon_hare_" + std::to_string(i) + ".mp4");
    SheetBook none{"No Videos", {}, {}};
    // Longer names need codes with more modules. The three lengths show that the printed width
    // holds whatever the module count is.
    SheetBook tree{"Tall Tree",
                   {"Высокое дерево"},
                   {"tree_01.mp4", "tree_02_with_a_rather_long_file_name.mp4",
                    "tree_03_whose_name_is_long_enough_to_need_many_more_modules_in_its_code.mp4"}};
    return {hare, none, tree};
}

// Returns the text of the PDF; the final "-" sends it to standard output, where ChildProcess
// collects it. A failure is only recorded with EXPECT, since ASSERT cannot be used in a function
// that returns a value.
std::string Pdftotext(const fs::path& pdf) {
    const auto r = publish::ChildProcess::Run({"pdftotext", "-layout", pdf.string(), "-"});
    EXPECT_TRUE(r.Succeeded()) << r.error << r.output;
    return r.output;
}

// Every code in the picture is at least 25 mm wide on paper; returns how many were measured.
int ExpectCodesAtLeast25mm(const engine::DecodedImage& picture, double dpi) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true);
    // The view points into the picture's pixels without copying them, so the picture must outlive
    // the reading. RGBX skips the fourth byte of each pixel.
    const ZXing::ImageView view(picture.rgba.data(), picture.width, picture.height, ZXing::ImageFormat::RGBX);
    int measured = 0;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        const auto a = r.position().topLeft(), b = r.position().topRight();
        // The length of the code's top edge in pixels, turned into millimetres; hypot keeps it
        // right for a slightly tilted code. At 150 dpi the limit of 25 mm is about 147.6 pixels.
        const double mm = std::hypot(b.x - a.x, b.y - a.y) / dpi * 25.4;
        EXPECT_GE(mm, 25.0) << r.text();
        ++measured;
    }
    // Callers compare this count with the number of codes they expect; otherwise a code that could
    // not be read would go unmeasured without a failure.
    return measured;
}

class SheetsTest : public ::testing::Test {
  protected:
    engine::TempFolder temp{"bc-sheets"};
    // Initialised from temp, so it must stay declared after it.
    fs::path work = temp.Path();
};

TEST_F(SheetsTest, ThePdfsCodesReadBackAsTheVideoNamesPageByPage) {
    const auto books = TwoBooks();
    std::string error;
    ASSERT_TRUE(Sheets::WritePdf(books, (work / "sheets.pdf").string(), &error)) << error;
    // Each entry says which book a page belongs to, the index of its first video and how many it
    // shows. The loop below uses this to know what each rendered page should hold.
    const auto pages = Sheets::Pages(books);
    ASSERT_EQ(pages.size(), 3u); // 9 + 2 codes of the first book, none of the second, 2 of the third

    const int dpi = 150;
    const auto rendered = testsupport::RenderPdf(work / "sheets.pdf", work / "rendered", dpi);
    // Must hold before the loop, which indexes both lists with the same p.
    ASSERT_EQ(rendered.size(), pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const auto picture = testsupport::ReadPng(rendered[p]);
        ASSERT_TRUE(picture);
        const SheetBook& book = books[pages[p].book];
        // The slice of the book's videos on this page: the second page has first 9 and count 2,
        // which gives moon_hare_10.mp4 and moon_hare_11.mp4.
        std::vector<std::string> want(book.videos.begin() + pages[p].first,
                                      book.videos.begin() + pages[p].first + pages[p].count);
        // ReadAllCodes is compared in sorted order, so the expected names are sorted the same way.
        // The test settles which codes are on a page, not where they stand.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(testsupport::ReadAllCodes(*picture), want);

        EXPECT_EQ(ExpectCodesAtLeast25mm(*picture, dpi), pages[p].count);
    }
    const std::string text = Pdftotext(work / "sheets.pdf");
    // "Video 11" shows that the numbering runs on over the pages of a book, and "Sheet 2 of 2"
    // that sheets are counted per book, since the whole PDF has three.
    for (const char* expected : {"Лунный заяц", "月のうさぎ", "Oy quyonchasi va oʻrmon", "Video 11",
                                 "Video 2", "moon_hare_10.mp4", "Tall Tree", "Sheet 2 of 2"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in:\n" << text;
    // A book without videos must leave no trace, not even a page with its title.
    EXPECT_EQ(text.find("No Videos"), std::string::npos);
}

// The labels and the hint follow the book's languages, or those asked for;
// the page still gives back every code through pdftoppm and zxing-cpp.
TEST_F(SheetsTest, SheetsAreInTheBooksLanguages) {
    // The second book has an empty Japanese title, which is what makes it a book without a
    // Japanese edition in the last case below.
    const auto catalogue = ReadBooksData(R"([
      {"name": {"ru": "Лисёнок Феррис", "uz": "Ferris tulkicha", "en": "Ferris Fox", "jp": "キツネのフェリス"},
       "video_ru": ["fox_01.mp4", "fox_02.mp4"]},
      {"name": {"ru": "Сад бабушки", "uz": "Buvijon bogʻi", "en": "Grandma's Garden", "jp": ""},
       "video_ru": ["garden_01.mp4"]}])");
    ASSERT_TRUE(catalogue);
    using L = publish::eSheetLanguage;
    // An empty list in only asks for the book's own languages; otherwise just the listed ones are
    // printed. The field book is an index into the catalogue.
    struct Case {
        const char* what;
        std::vector<L> only;
        std::size_t book;
        std::vector<std::string> present, absent;
    };
    // Uzbek and English share the label "Video", so the Uzbek case cannot list that word as absent
    // and looks for the English hint instead.
    const Case cases[] = {
        {"Japanese",
         {L::Japanese},
         0,
         {"キツネのフェリス", "アプリのカメラをコードに向けると", "動画 2"},
         {"Video", "Видео", "Point the app", "Ferris Fox"}},
        {"Uzbek",
         {L::Uzbek},
         0,
         {"Ferris tulkicha", "Videoni koʻrish uchun ilova kamerasini kodga qarating", "Video 2"},
         {"動画", "Видео", "Point the app", "Лисёнок"}},
        {"a Japanese edition's own languages",
         {},
         0,
         {"Ferris Fox", "Лисёнок Феррис", "キツネのフェリス", "Наведите камеру", "kodga qarating",
          "Point the app's camera", "アプリのカメラ", "Видео 1", "Video 1", "動画 1"},
         {}},
        {"a book without a Japanese edition",
         {},
         1,
         {"Grandma's Garden", "Видео 1", "Video 1"},
         {"動画", "アプリ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto books = Sheets::BooksOf(*catalogue, c.only);
        // Both books stay in the list even when only Japanese is asked for and the second has no
        // Japanese title, so c.book means the same book as in the catalogue.
        ASSERT_EQ(books.size(), 2u);
        // Printed alone, so that a text found or missing cannot be due to the other book.
        const std::vector<SheetBook> one{books[c.book]};
        const fs::path pdf = work / "sheets.pdf";
        std::string error;
        ASSERT_TRUE(Sheets::WritePdf(one, pdf.string(), &error)) << error;
        const std::string text = Pdftotext(pdf);
        for (const std::string& expected : c.present)
            EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in:\n" << text;
        for (const std::string& unexpected : c.absent)
            EXPECT_EQ(text.find(unexpected), std::string::npos) << unexpected << " in:\n" << text;
        // Every case overwrites the same PDF but renders into a folder of its own, numbered by its
        // place in the array. The subtraction works only because c is a reference to the array's
        // element.
        const auto rendered =
            testsupport::RenderPdf(pdf, work / ("rendered-" + std::to_string(&c - cases)), 150);
        ASSERT_EQ(rendered.size(), 1u);
        const auto picture = testsupport::ReadPng(rendered[0]);
        ASSERT_TRUE(picture);
        // These names are already in sorted order, so they can be compared without sorting.
        EXPECT_EQ(testsupport::ReadAllCodes(*picture), one[0].videos);
    }
    // The pages keep the English title's name, whatever language leads.
    std::vector<std::string> written;
    std::string error;
    // 40 dpi is enough here, as only the file names are looked at and no code is read.
    ASSERT_TRUE(Sheets::WritePngs(Sheets::BooksOf(*catalogue, {L::Japanese}), (work / "pages").string(), 40,
                                  &written, &error))
        << error;
    // The space and the apostrophe both turn into an underscore, so "Grandma's Garden" becomes
    // grandma_s_garden.
    EXPECT_EQ(written, (std::vector<std::string>{"01_ferris_fox.png", "02_grandma_s_garden.png"}));
}

// With the web app's address each code is that address naming its video,
// which the app's scanner reads back as the name; the hint says that a
// phone's camera opens it too.
TEST_F(SheetsTest, WithALinkEachCodeIsTheAppsAddressNamingItsVideo) {
    // The names are chosen to need escaping: Cyrillic letters, a space, and the & and = that would
    // otherwise split the address's query.
    SheetBook book{
        "Ferris Fox", {"Лисёнок Феррис", "キツネのフェリス"}, {"fox_01.mp4", "лис 2.mp4", "fox&co=3.mp4"}};
    using L = publish::eSheetLanguage;
    // The book is built by hand instead of by BooksOf, so its languages and link are set here.
    book.languages = {L::Russian, L::Uzbek, L::English, L::Japanese};
    book.link = "https://books.example.org/";
    const fs::path pdf = work / "linked.pdf";
    std::string error;
    ASSERT_TRUE(Sheets::WritePdf({book}, pdf.string(), &error)) << error;
    const auto rendered = testsupport::RenderPdf(pdf, work / "linked", 150);
    ASSERT_EQ(rendered.size(), 1u);
    const auto picture = testsupport::ReadPng(rendered[0]);
    ASSERT_TRUE(picture);
    const auto codes = testsupport::ReadAllCodes(*picture);
    // Names are escaped byte by byte from UTF-8: л is the two bytes D0 BB, the space becomes %20,
    // & becomes %26 and = becomes %3D. Without %26 the name would end after "fox".
    std::vector<std::string> want{"https://books.example.org/?v=fox_01.mp4",
                                  "https://books.example.org/?v=%D0%BB%D0%B8%D1%81%202.mp4",
                                  "https://books.example.org/?v=fox%26co%3D3.mp4"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(codes, want);
    std::vector<std::string> names;
    // Reads each address back the way the app does, with the same link as the accepted site. An
    // address that gives no name turns into "(none)" and so fails the comparison.
    for (const auto& code : codes)
        names.push_back(VideoAddress::VideoName(code, {book.link}).value_or("(none)"));
    // The names need a sort of their own: as an address "%D0" comes before "fox", but as a name
    // "лис" comes after it.
    std::sort(names.begin(), names.end());
    std::vector<std::string> videos = book.videos;
    std::sort(videos.begin(), videos.end());
    EXPECT_EQ(names, videos);
    EXPECT_EQ(ExpectCodesAtLeast25mm(*picture, 150), 3);

    const std::string text = Pdftotext(pdf);
    // Searches for the first 24 bytes only, so a hint broken into lines further on is still found.
    // In Cyrillic or Japanese that is far fewer letters, and a cut inside a letter does no harm to
    // a search by bytes.
    for (const L language : book.languages)
        EXPECT_NE(text.find(Sheets::LinkHint(language).substr(0, 24)), std::string::npos)
            << Sheets::LinkHint(language) << " not in:\n"
            << text;
    // With a link the hint about the phone's camera takes the place of the usual one; the two are
    // not printed together.
    EXPECT_EQ(text.find("Point the app's camera"), std::string::npos);
    EXPECT_NE(text.find("лис 2.mp4"), std::string::npos); // the caption is still the name
}

// Nothing but the crop marks may look like a line to cut along: every long
// straight run of ink on the page is part of a code.
TEST_F(SheetsTest, NoLineButTheCropMarks) {
    std::vector<std::string> written;
    std::string error;
    const double dpi = 100;
    // The book with three videos fits on one page, so written[0] is the whole drawing and the loop
    // over code boxes below stops at 3.
    ASSERT_TRUE(Sheets::WritePngs({TwoBooks()[2]}, (work / "pages").string(), dpi, &written, &error))
        << error;
    const auto page = testsupport::ReadPng(work / "pages" / written[0]);
    ASSERT_TRUE(page);
    // 10 / 25.4 * 100 is 39.4, cut to 39 pixels. A crop mark of 2.5 mm is about 10 pixels and
    // stays far below that.
    const int longest = static_cast<int>(10 / 25.4 * dpi); // 10 mm; crop marks are 2.5 mm
    for (int row = 0; row < page->height; ++row) {
        int run = 0;
        for (int x = 0; x < page->width; ++x) {
            // Four bytes a pixel, row after row. The cast makes the multiplication run in size_t.
            const std::uint8_t* px = &page->rgba[(static_cast<std::size_t>(row) * page->width + x) * 4];
            // A pixel counts as ink when all three colours are below 160. A lighter pixel sets the
            // run back to 0, and so does the start of a row.
            run = px[0] < 160 && px[1] < 160 && px[2] < 160 ? run + 1 : 0;
            if (run < longest)
                continue;
            // Inside a code's box: its modules.
            bool inCode = false;
            for (int i = 0; i < 3 && !inCode; ++i) {
                const auto box = Sheets::CodeBox(i);
                // CodeBox gives its box in millimetres on the page, so the pixel is converted
                // first: at 100 dpi, x = 200 is 50.8 mm.
                const double mmX = x / dpi * 25.4, mmY = row / dpi * 25.4;
                // The half millimetre around the box, about 2 pixels at this dpi, absorbs rounding
                // at the edges of the code.
                inCode = mmX >= box.x - 0.5 && mmX <= box.x + box.w + 0.5 && mmY >= box.y - 0.5 &&
                         mmY <= box.y + box.h + 0.5;
            }
            // Checked again for every further pixel of a long run, so a line that begins inside a
            // code and runs out of it fails as soon as it leaves the box.
            ASSERT_TRUE(inCode) << "a line of ink at row " << row << ", x " << x;
        }
    }
}

TEST_F(SheetsTest, PngPagesAreTheSameDrawing) {
    const auto books = TwoBooks();
    std::vector<std::string> written;
    std::string error;
    // 80 dpi: a code of many modules gets under 3 pixels a module, and must keep its size.
    const double dpi = 80;
    ASSERT_TRUE(Sheets::WritePngs(books, (work / "pages").string(), dpi, &written, &error)) << error;
    // Only books that get a page are numbered, so the tree is 02 although it is third in the list.
    // The first page of a book has no suffix and the next one ends in _2.
    EXPECT_EQ(written, (std::vector<std::string>{
                           "01_moon_hare_and_the_very_long_title_that_needs_two_lines_on_its_sheet.png",
                           "01_moon_hare_and_the_very_long_title_that_needs_two_lines_on_its_sheet_2.png",
                           "02_tall_tree.png"}));
    const auto second = testsupport::ReadPng(work / "pages" / written[1]);
    ASSERT_TRUE(second);
    // 210 mm / 25.4 * 80 is 661.4 and 297 mm gives 935.4; both are rounded to whole pixels.
    EXPECT_EQ(second->width, 661); // A4 at 80 dpi
    EXPECT_EQ(second->height, 935);
    EXPECT_EQ(testsupport::ReadAllCodes(*second),
              (std::vector<std::string>{"moon_hare_10.mp4", "moon_hare_11.mp4"}));
    const auto third = testsupport::ReadPng(work / "pages" / written[2]);
    ASSERT_TRUE(third);
    EXPECT_EQ(testsupport::ReadAllCodes(*third), books[2].videos);
    // At 80 dpi 25 mm is 78.7 pixels, so a code shrunk to a whole number of pixels per module
    // could fall below the limit.
    EXPECT_EQ(ExpectCodesAtLeast25mm(*third, dpi), 3);
}

TEST_F(SheetsTest, WhatCannotBePrintedIsRefusedAndLeavesNoFile) {
    std::string error;
    // The largest QR code holds 2953 bytes, and small letters need the byte mode, so 8000 of them
    // cannot fit at any size.
    EXPECT_FALSE(
        Sheets::WritePdf({{"Long", {}, {std::string(8000, 'x')}}}, (work / "a.pdf").string(), &error));
    EXPECT_NE(error.find("does not fit in a QR code"), std::string::npos) << error;
    EXPECT_FALSE(Sheets::WritePdf({{"Empty", {}, {}}}, (work / "b.pdf").string(), &error));
    EXPECT_NE(error.find("nothing to print"), std::string::npos) << error;
    // The parent folders do not exist, and WritePdf is expected to fail rather than create them.
    EXPECT_FALSE(Sheets::WritePdf(TwoBooks(), (work / "no" / "such" / "c.pdf").string(), &error));
    // Looks at the whole folder and not just the three names, so a leftover under a temporary name
    // or a created "no" folder would show too.
    EXPECT_TRUE(fs::is_empty(work)) << "a partial file was left";
}

TEST(SheetFonts, EveryTitleGetsAFontWithAllItsCharacters) {
    // One picker serves all the texts and weights, so an earlier choice must not spoil a later one
    // in another script.
    publish::FontPicker fonts;
    for (const char* text : {"Ferris Fox and the Forest of Lanterns", "Лисёнок Феррис и лес фонариков",
                             "Ferris tulkicha va fonuslar oʻrmoni", "キツネのフェリスとランタンの森",
                             "雨雲ニンバス、町へ行く"}) {
        for (const auto weight : {publish::eWeight::Regular, publish::eWeight::Bold}) {
            const auto& picked = fonts.Pick(text, weight);
            EXPECT_NE(picked.face, nullptr) << text;
            // A face alone is not enough, since it could lack some of the characters; coversText
            // tells whether the whole title can be set in it.
            EXPECT_TRUE(picked.coversText) << text << ": " << picked.family;
        }
    }
}

TEST(SheetTextWrap, BreaksWhereUnicodeAllowsAndCutsOnlyWhatCannotBreak) {
    // One unit per code point: the tests see where lines break, not how wide glyphs are.
    const publish::MeasureText count = [](std::string_view s) {
        return static_cast<double>(publish::CodePoints(s).size());
    };
    struct Case {
        const char* text;
        double width;
        const char* language;
        std::vector<std::string> lines;
    };
    // With a width of 12, "Ferris Fox" takes 10 and adding " and" would make 14, so the line ends
    // there and the space at the break is dropped. The file name has nowhere to break and is cut
    // into 10, 10 and 5 characters. An empty text gives no lines, not one empty line.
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
        // Taking the first character relies on WrapText never returning an empty line.
        const char32_t first = publish::CodePoints(line).front();
        EXPECT_NE(first, U'、') << line;
        EXPECT_NE(first, U'。') << line;
        joined += line;
    }
    // Nothing may be lost or added at the breaks; this text has no spaces that could be dropped.
    EXPECT_EQ(joined, japanese);
    // The text has 26 characters, so at most 5 to a line it needs at least 6 lines.
    EXPECT_GE(lines.size(), 5u);
}

} // namespace
} // namespace publishtest
