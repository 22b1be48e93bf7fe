// The printable sample pages the build makes: one per book of the served
// catalogue, which lists the preloaded books too, every code readable as its
// video's name, and the first page a book of the served catalogue.

#include "Sheets.h"

#include "support/PageCodes.h"

#include "catalogue/BookItem.h"
#include "engine/io/Files.h"
#include "engine/media/QrDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace engine;
using publish::SheetBook;
using publish::Sheets;

namespace {

const std::filesystem::path kPages = std::filesystem::path(BC_GENERATED_CONTENT_DIR) / "pages";
const std::string kServedCatalogue = std::string(BC_GENERATED_CONTENT_DIR) + "/files/booksData.json";

std::vector<SheetBook> Books(const std::string& file) {
    const auto text = Files::ReadAllText(file);
    EXPECT_TRUE(text) << file;
    const auto books = text ? ReadBooksData(*text) : std::nullopt;
    EXPECT_TRUE(books) << file;
    return books ? Sheets::BooksOf(*books) : std::vector<SheetBook>{};
}

std::vector<std::string> SortedPages() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(kPages, ec))
        if (e.path().extension() == ".png")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(SamplePages, EveryBookHasAPageWhoseCodesReadAsItsVideoNames) {
    std::vector<SheetBook> books = Books(kServedCatalogue);
    ASSERT_GT(books.size(), 0u);
    // The books that ship with the app are in the served catalogue, first, as a fresh
    // install lists them: none of them leaves the list after the first pull.
    const auto preloaded = Books(std::string(BC_ASSETS_DIR) + "/preloaded-books.json");
    ASSERT_LE(preloaded.size(), books.size());
    for (std::size_t i = 0; i < preloaded.size(); ++i) {
        EXPECT_EQ(books[i].title, preloaded[i].title);
        EXPECT_EQ(books[i].videos, preloaded[i].videos) << preloaded[i].title;
    }

    const auto pages = SortedPages();
    ASSERT_FALSE(pages.empty()) << "no pages in " << kPages << " (build the sample-pages target)";
    std::size_t expected = 0;
    for (const publish::SheetPage& page : Sheets::Pages(books)) {
        const SheetBook& book = books[page.book];
        SCOPED_TRACE(book.title);
        const std::string name = Sheets::PngName(page.bookNumber, book.title, page.pageOfBook);
        ASSERT_NE(std::find(pages.begin(), pages.end(), name), pages.end()) << name;
        ++expected;
        const auto picture = testsupport::ReadPng(kPages / name);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, 1240); // A4 at 150 dpi
        EXPECT_EQ(picture->height, 1754);
        const std::vector<std::string> want(book.videos.begin() + page.first,
                                            book.videos.begin() + page.first + page.count);
        EXPECT_EQ(testsupport::ReadAllCodes(*picture), Sorted(want));
    }
    EXPECT_EQ(pages.size(), expected); // no stale pages
}

TEST(SamplePages, TheFirstPageIsAServedBookAndReadsWholeAsOneOfItsVideos) {
    const auto served = Books(kServedCatalogue);
    ASSERT_FALSE(served.empty());
    ASSERT_FALSE(served.front().videos.empty());
    const auto pages = SortedPages();
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.front(), Sheets::PngName(1, served.front().title));

    const auto page = testsupport::ReadPng(kPages / pages.front());
    ASSERT_TRUE(page);
    // The whole page, as the launcher's picture camera delivers it, read by the app's decoder.
    const auto text = QrDecoder().Decode(page->rgba, page->width, page->height);
    ASSERT_TRUE(text);
    const auto& videos = served.front().videos;
    EXPECT_NE(std::find(videos.begin(), videos.end(), *text), videos.end()) << *text;
    const std::filesystem::path files = std::filesystem::path(BC_GENERATED_CONTENT_DIR) / "files";
    for (const auto& v : videos)
        EXPECT_TRUE(std::filesystem::exists(files / v)) << v;
}

TEST(SamplePages, FileNames) {
    EXPECT_EQ(Sheets::PngName(3, "Captain Pebble's Paper Boat"), "03_captain_pebble_s_paper_boat.png");
    EXPECT_EQ(Sheets::PngName(12, "  Émile & Co.  ", 2), "12_mile_co_2.png");
    EXPECT_EQ(Sheets::PngName(1, "?!"), "01_book.png");
}
