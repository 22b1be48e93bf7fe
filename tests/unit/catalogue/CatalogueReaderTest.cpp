#include "catalogue/BookItem.h"

#include <gtest/gtest.h>

namespace {

const char* kTwoBooks = R"([
  {"name": {"ru": "Лис", "uz": "Tulki", "en": "The Fox", "jp": "きつね"},
   "subname": {"ru": "с", "uz": "s", "en": "s", "jp": "s"},
   "description": {"ru": "д", "uz": "d", "en": "d", "jp": "d"},
   "logo": {"ru": "http://h/public/files/fox.png", "uz": "", "en": "", "jp": "http://h/public/files/fox_jp.jpg"},
   "video_ru": ["fox_01.mp4", "fox_02.mp4"], "extra": 5},
  {"name": {"ru": "Лис 2", "uz": "", "en": "The Fox", "jp": ""},
   "video_ru": []}
])";

} // namespace

TEST(CatalogueReaderTest, ReadsBooksInFileOrderWithAbsentKeysEmpty) {
    auto data = ReadBooksData(kTwoBooks);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->books.size(), 2u);
    const BookItem& a = *data->books[0];
    EXPECT_EQ(a.BookID(), "The Fox");
    EXPECT_EQ(a.name.jp, "きつね");
    EXPECT_EQ(a.logo.ru, "http://h/public/files/fox.png");
    EXPECT_EQ(a.video_ru, (std::vector<std::string>{"fox_01.mp4", "fox_02.mp4"}));
    EXPECT_TRUE(a.IsJapanese());
    const BookItem& b = *data->books[1];
    // Two books with one English title both map; the store and the list
    // decide what to do with the second.
    EXPECT_EQ(b.BookID(), "The Fox");
    EXPECT_EQ(b.subname.ru, "");
    EXPECT_EQ(b.logo.jp, "");
    EXPECT_TRUE(b.video_ru.empty());
    EXPECT_FALSE(b.IsJapanese());
    EXPECT_EQ(b.GetIconTexture(), nullptr);
}

TEST(CatalogueReaderTest, OnlyJsonArraysOfBookObjectsAreCatalogues) {
    struct Case {
        const char* text;
        bool valid;
        std::size_t books;
    };
    const Case cases[] = {
        {"[]", true, 0},
        {"  [ ]\n", true, 0},
        {R"({"books": []})", false, 0},
        {"not json", false, 0},
        {"", false, 0},
        {"[1, 2]", false, 0},
        {R"([{"name": "flat"}])", false, 0},
        {R"([{"video_ru": "one"}])", false, 0},
        {R"([{"video_ru": [1]}])", false, 0},
        {R"([{"name": {"en": 5}}])", false, 0},
        // Text that would have passed as the tail of a wrapping object.
        {R"([], "x": [1])", false, 0},
        {R"([{}], "books": [])", false, 0},
        {R"([{}])", true, 1},
        {R"([{"name": null}])", true, 1},
    };
    for (const Case& c : cases) {
        auto data = ReadBooksData(c.text);
        EXPECT_EQ(data.has_value(), c.valid) << c.text;
        if (data) {
            EXPECT_EQ(data->books.size(), c.books) << c.text;
        }
    }
}

TEST(CatalogueReaderTest, IsJapaneseIsTrueForAnyNonEmptyTitle) {
    BookItem book;
    book.name.jp = "";
    EXPECT_FALSE(book.IsJapanese());
    book.name.jp = " ";
    EXPECT_TRUE(book.IsJapanese());
}

TEST(CatalogueReaderTest, VideoListsAreFreshCopies) {
    BookItem book;
    book.video_ru = {"a.mp4", "b.mp4"};
    auto first = book.GetVideoURLs();
    auto second = book.GetVideoURLs();
    first.push_back("c.mp4");
    EXPECT_EQ(second, (std::vector<std::string>{"a.mp4", "b.mp4"}));
    EXPECT_EQ(book.video_ru.size(), 2u);
    EXPECT_NE(first.data(), second.data());
    BookItem empty;
    EXPECT_TRUE(empty.GetVideoURLs().empty());
}

TEST(CatalogueReaderTest, IconTextureIsSharedNotCopied) {
    BookItem book;
    auto tex = std::make_shared<engine::Texture>(2, 2);
    book.SetBookIcon(tex);
    EXPECT_EQ(book.GetIconTexture().get(), tex.get());
}
