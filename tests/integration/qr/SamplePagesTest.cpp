// The printable sample pages the build makes: one per book of the served
// catalogue and of the preloaded books, every code readable as its video's
// name, and the first page (the launcher's camera without a camera) a book
// of the served catalogue.

#include "QrPage.h"

#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"
#include "engine/media/QrDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace engine;
using qrpages::PageBook;
using qrpages::QrPage;

namespace {

// Both tests that look at printed pages search this one folder. A missing folder shows up there as
// an empty page list.
const std::filesystem::path kPages = std::filesystem::path(BC_GENERATED_CONTENT_DIR) / "pages";

// A file that is missing or cannot be parsed is recorded as a non-fatal failure and gives an empty
// list, so a test that needs books must assert on the size itself.
std::vector<PageBook> Books(const std::string& file) {
    const auto text = Files::ReadAllText(file);
    EXPECT_TRUE(text) << file;
    std::string error;
    auto books = text ? QrPage::ReadCatalogue(*text, &error) : std::nullopt;
    EXPECT_TRUE(books) << file << ": " << error;
    return books ? *books : std::vector<PageBook>{};
}

// The error code form lets a missing folder give no names instead of throwing. Directory order is
// unspecified, so the names are sorted; their two-digit number comes first, which puts page 01 at
// the front.
std::vector<std::string> SortedPages() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(kPages, ec))
        if (e.path().extension() == ".png")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The texts of the codes of a page, read one cell at a time.
std::vector<std::string> ReadCodes(const DecodedImage& page, int count) {
    std::vector<std::string> texts;
    const QrDecoder decoder;
    for (int i = 0; i < count; ++i) {
        // The place of a cell depends on how many codes share the page, so the count must be the
        // number printed there.
        const auto box = QrPage::Box(i, count);
        // The cell with a margin around the code, as a camera would frame it.
        const int margin = 40;
        // The margin is cut at the page's edges, so the copy below stays inside the pixels: a box
        // at x = 20 starts its cell at 0, not at -20.
        const int x0 = std::max(0, box.x - margin), y0 = std::max(0, box.y - margin);
        const int x1 = std::min(page.width, box.x + box.size + margin);
        const int y1 = std::min(page.height, box.y + box.size + margin);
        std::vector<std::uint8_t> cell;
        for (int y = y0; y < y1; ++y) {
            // Four bytes per pixel: on a page 100 wide, x0 = 10 and y = 2 give (200 + 10) * 4 =
            // byte 840.
            const auto* row = page.rgba.data() + (static_cast<std::size_t>(y) * page.width + x0) * 4;
            cell.insert(cell.end(), row, row + static_cast<std::size_t>(x1 - x0) * 4);
        }
        // An unreadable code keeps its place as a marker, so a failed comparison shows which cell
        // it was.
        texts.push_back(decoder.Decode(cell, x1 - x0, y1 - y0).value_or("<nothing>"));
    }
    return texts;
}

} // namespace

TEST(SamplePages, EveryBookHasAPageWhoseCodesReadAsItsVideoNames) {
    std::vector<PageBook> books = Books(std::string(BC_CONTENT_DIR) + "/files/booksData.json");
    // Counted before the preloaded books are added, as those would hide an empty served catalogue.
    const std::size_t served = books.size();
    for (auto& b : Books(std::string(BC_ASSETS_DIR) + "/preloaded-books.json"))
        books.push_back(b);
    ASSERT_GT(served, 0u);

    const auto pages = SortedPages();
    ASSERT_FALSE(pages.empty()) << "no pages in " << kPages << " (build the sample-pages target)";
    std::size_t expected = 0;
    int number = 0;
    for (const PageBook& book : books) {
        // A book without videos has no page and takes no number, so numbering runs on without gaps
        // across both catalogues.
        if (book.videos.empty())
            continue;
        ++number;
        SCOPED_TRACE(book.title);
        const std::string name = QrPage::FileName(number, book.title);
        ASSERT_NE(std::find(pages.begin(), pages.end(), name), pages.end()) << name;
        ++expected;
        const auto bytes = Files::ReadAllBytes((kPages / name).string());
        ASSERT_TRUE(bytes);
        const auto page = ImageCodec::DecodeImage(*bytes);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->width, QrPage::kWidth);
        EXPECT_EQ(page->height, QrPage::kHeight);
        // Only the codes that fit on a book's first page are read and compared.
        const int count = std::min<int>(QrPage::kCodesPerPage, static_cast<int>(book.videos.size()));
        const std::vector<std::string> want(book.videos.begin(), book.videos.begin() + count);
        EXPECT_EQ(ReadCodes(*page, count), want);
    }
    // One page is counted per book with videos, so a file left by an earlier build makes the
    // counts differ.
    EXPECT_EQ(pages.size(), expected); // no stale pages
}

TEST(SamplePages, TheFirstPageIsAServedBookAndReadsWholeAsOneOfItsVideos) {
    const auto served = Books(std::string(BC_CONTENT_DIR) + "/files/booksData.json");
    ASSERT_FALSE(served.empty());
    ASSERT_FALSE(served.front().videos.empty());
    const auto pages = SortedPages();
    ASSERT_FALSE(pages.empty());
    // The first served book has videos, as asserted above, and therefore owns number 1.
    EXPECT_EQ(pages.front(), QrPage::FileName(1, served.front().title));

    const auto bytes = Files::ReadAllBytes((kPages / pages.front()).string());
    ASSERT_TRUE(bytes);
    const auto page = ImageCodec::DecodeImage(*bytes);
    ASSERT_TRUE(page);
    // The whole page, as the launcher's picture camera delivers it.
    const auto text = QrDecoder().Decode(page->rgba, page->width, page->height);
    // The page may carry several codes and the decoder returns one text, so any of the book's
    // names is accepted.
    ASSERT_TRUE(text);
    const auto& videos = served.front().videos;
    EXPECT_NE(std::find(videos.begin(), videos.end(), *text), videos.end()) << *text;
    // Its videos are served when the build made them (ffmpeg present).
    const std::filesystem::path files = std::filesystem::path(BC_GENERATED_CONTENT_DIR) / "files";
    std::error_code ec;
    bool anyVideo = false;
    for (const auto& e : std::filesystem::directory_iterator(files, ec))
        anyVideo = anyVideo || e.path().extension() == ".mp4";
    // One .mp4 in the folder is enough to require all videos of this book; without the folder the
    // loop above finds nothing and the check is skipped.
    if (anyVideo) {
        for (const auto& v : videos)
            EXPECT_TRUE(std::filesystem::exists(files / v)) << v;
    }
}

TEST(SamplePages, FileNamesAndCatalogueReading) {
    // Letters are lowered and each run of other characters becomes one underscore, so "Pebble's"
    // turns into "pebble_s".
    EXPECT_EQ(QrPage::FileName(3, "Captain Pebble's Paper Boat"), "03_captain_pebble_s_paper_boat.png");
    // The accented letter is dropped with the spaces before it, " & " shrinks to one underscore,
    // nothing trails, and the page number 2 is appended.
    EXPECT_EQ(QrPage::FileName(12, "  Émile & Co.  ", 2), "12_mile_co_2.png");
    EXPECT_EQ(QrPage::FileName(1, "?!"), "01_book.png");
    std::string error;
    EXPECT_FALSE(QrPage::ReadCatalogue("{\"name\": 1}", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(QrPage::ReadCatalogue("[1]", &error));
    // The number among the videos is skipped, while the empty object still counts as a book, one
    // without videos.
    const auto books = QrPage::ReadCatalogue(R"([{"name": {"en": "A"}, "video_ru": ["a.mp4", 3]}, {}])");
    ASSERT_TRUE(books);
    ASSERT_EQ(books->size(), 2u);
    EXPECT_EQ((*books)[0].title, "A");
    EXPECT_EQ((*books)[0].videos, std::vector<std::string>{"a.mp4"});
    EXPECT_TRUE((*books)[1].videos.empty());
}

TEST(SamplePages, ABookWithManyVideosContinuesOnAnotherPage) {
    PageBook book{"Seven", {}};
    for (int i = 1; i <= 7; ++i)
        book.videos.push_back("seven_" + std::to_string(i) + ".mp4");
    // The second argument is the index of the first video to print: 0 gives videos 1 to 6, and
    // kCodesPerPage leaves the seventh for the next page.
    const auto first = QrPage::Render(book, 0);
    const auto second = QrPage::Render(book, QrPage::kCodesPerPage);
    ASSERT_TRUE(first && second);
    auto asImage = [](const Texture& t) { return DecodedImage{t.Width(), t.Height(), t.Pixels()}; };
    EXPECT_EQ(ReadCodes(asImage(*first), 6),
              std::vector<std::string>(book.videos.begin(), book.videos.begin() + 6));
    EXPECT_EQ(ReadCodes(asImage(*second), 1), std::vector<std::string>{"seven_7.mp4"});
    std::string error;
    // 8000 bytes are more than the largest QR code can hold (2953 in byte mode), so no page comes
    // back and the error is filled.
    EXPECT_FALSE(QrPage::Render({"Long", {std::string(8000, 'x')}}, 0, &error));
    EXPECT_FALSE(error.empty());
}
