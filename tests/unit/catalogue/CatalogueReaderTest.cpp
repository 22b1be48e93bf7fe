/*
 * Pins down how catalogue text in JSON becomes a list of BookItem objects, and what is reported
 * when part or all of it cannot be used. ReadBooksData is checked for its books alone, while
 * ReadCatalogue is also checked for the two texts beside them: an error when there is no
 * catalogue, and one skipped message for each thing left out. A fault inside one book costs that
 * book or one of its files, and the whole reading fails only when the text is no array or leaves
 * no usable book in a non-empty one. Many tests are tables of literal texts run through one loop,
 * so a new case is usually a new row. The messages are compared word for word, so rewording them
 * in the reader means changing them here too.
 */
#include "catalogue/BookItem.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The first book fills every text group and carries an unknown key, "extra", which must not stop
// it from being read. The second leaves out "subname", "description" and "logo" altogether and
// repeats the first one's English title.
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
    // An ASSERT rather than an EXPECT, because the lines below index into the list and would read
    // past its end if a book were lacking.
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
    // The whole "subname" object is absent in the second book, which reads the same as one whose
    // texts are all empty.
    EXPECT_EQ(b.subname.ru, "");
    EXPECT_EQ(b.logo.jp, "");
    EXPECT_TRUE(b.video_ru.empty());
    EXPECT_FALSE(b.IsJapanese());
    EXPECT_EQ(b.GetIconTexture(), nullptr);
}

namespace {

// A catalogue of `count` books titled "<prefix> <i>".
std::string NumberedBooks(const std::string& prefix, int count) {
    // For the prefix "T0", book 1 becomes {"name": {"en": "T0 1"}, "video_ru": ["T0_1.mp4"]}. The
    // comma goes before each book except the first, so no trailing comma can break the JSON, and a
    // count of 0 gives "[]".
    std::string text = "[";
    for (int i = 0; i < count; ++i)
        text += std::string(i ? "," : "") + R"({"name": {"en": ")" + prefix + " " + std::to_string(i) +
                R"("}, "video_ru": [")" + prefix + "_" + std::to_string(i) + R"(.mp4"]})";
    return text + "]";
}

// A failed ASSERT here leaves only this helper, not the test that called it, so the caller's later
// checks still run.
void ExpectNumbered(const CatalogueReading& reading, const std::string& prefix, int count) {
    ASSERT_TRUE(reading.data) << reading.error;
    ASSERT_EQ(reading.data->books.size(), static_cast<std::size_t>(count));
    // Looks at a spread of at most seven books instead of the full list: 3000 books give a step of
    // 429 and the indexes 0, 429 and so on up to 2574. The added 1 keeps the step from being 0 for
    // counts below 7, where each book is checked.
    for (int i = 0; i < count; i += count / 7 + 1) {
        EXPECT_EQ(reading.data->books[i]->BookID(), prefix + " " + std::to_string(i));
        EXPECT_EQ(reading.data->books[i]->video_ru,
                  (std::vector<std::string>{prefix + "_" + std::to_string(i) + ".mp4"}));
    }
}

} // namespace

// Reads share the parser's buffers: what one read gave stays as it was
// through the reads after it, bigger, smaller or broken, on any thread.
TEST(CatalogueReaderTest, AReadKeepsItsBooksThroughTheReadsAfterIt) {
    const std::string big = NumberedBooks("Big", 3000);
    const std::string small = NumberedBooks("Small", 3);
    const CatalogueReading first = ReadCatalogue(big);
    const CatalogueReading second = ReadCatalogue(small);
    // Half of the text ends before the array's closing bracket, so this read has to fail partway
    // through a large input.
    const CatalogueReading broken = ReadCatalogue(big.substr(0, big.size() / 2));
    EXPECT_FALSE(broken.data);
    const CatalogueReading third = ReadCatalogue(big);
    // The checks wait until all four reads are done. Made straight after each read, they would not
    // notice a later read overwriting what an earlier one returned.
    ExpectNumbered(first, "Big", 3000);
    ExpectNumbered(second, "Small", 3);
    ExpectNumbered(third, "Big", 3000);

    // Sized before the threads start, so that each thread assigns to its own element and the
    // vector never reallocates under them.
    std::vector<CatalogueReading> readings(6);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            // Each round replaces the thread's previous result, so the reading left in the slot is
            // the last of five made while other threads may be reading catalogues of other sizes.
            for (int round = 0; round < 5; ++round)
                readings[t] = ReadCatalogue(NumberedBooks("T" + std::to_string(t), 200 + 100 * t));
        });
    // Joining comes before the checks: only then are the threads' writes finished and visible
    // here.
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < 6; ++t)
        ExpectNumbered(readings[t], "T" + std::to_string(t), 200 + 100 * t);
}

TEST(CatalogueReaderTest, OnlyJsonArraysOfBookObjectsAreCatalogues) {
    struct Case {
        const char* text;
        bool valid;
        std::size_t books;
    };
    // An empty array is a valid catalogue of no books, but an array with elements of which none is
    // a usable book is not a catalogue. That is why "[]" passes and "[1, 2]" or "[{}]" fails.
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
        // A book needs a title or a video.
        {R"([{}])", false, 0},
        {R"([{"name": null}])", false, 0},
        {R"([{"name": {"en": "A"}}])", true, 1},
    };
    for (const Case& c : cases) {
        auto data = ReadBooksData(c.text);
        EXPECT_EQ(data.has_value(), c.valid) << c.text;
        // Rows marked invalid have no data to look into, so their book count of 0 is never
        // compared.
        if (data) {
            EXPECT_EQ(data->books.size(), c.books) << c.text;
        }
    }
}

TEST(CatalogueReaderTest, IsJapaneseIsTrueForAnyNonEmptyTitle) {
    BookItem book;
    book.name.jp = "";
    EXPECT_FALSE(book.IsJapanese());
    // A single space is enough here, although the reader does not accept a title of blanks alone
    // as a reason to keep a book.
    book.name.jp = " ";
    EXPECT_TRUE(book.IsJapanese());
}

TEST(CatalogueReaderTest, VideoListsAreFreshCopies) {
    BookItem book;
    book.video_ru = {"a.mp4", "b.mp4"};
    auto first = book.GetVideoURLs();
    auto second = book.GetVideoURLs();
    // Growing one returned list must leave both the other list and the book's own field at two
    // entries.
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

TEST(CatalogueReaderTest, ABookWithAWrongMemberIsSkippedWithItsIndexAndMember) {
    struct Case {
        const char* text;
        std::vector<std::string> ids; // the books kept
        std::vector<std::string> skipped;
    };
    // The index in a message is the element's place in the file from 0, with skipped elements
    // counted too. In the fourth row the books at 0 and 1 are both reported and "C", at 2, is
    // kept. In the last row "B" stays because its null "subname" counts as absent, not as a wrong
    // type.
    const Case cases[] = {
        {R"([{"name": {"en": "A"}}, {"name": {"en": "B"}, "video_ru": "x"}, {"name": {"en": "C"}}])",
         {"A", "C"},
         {R"(Skipped the catalogue's book at index 1: "video_ru" is a text, not an array of texts)"}},
        {R"([{"name": 42}, {"name": {"en": "B"}}])",
         {"B"},
         {R"(Skipped the catalogue's book at index 0: "name" is a number, not an object of texts)"}},
        {R"([{"name": {"en": "A", "jp": ["x"]}}, {"name": {"en": "B"}}])",
         {"B"},
         {R"(Skipped the catalogue's book at index 0: "name"."jp" is an array, not a text)"}},
        {R"([{"name": {"en": "A"}, "video_ru": ["a.mp4", 3]}, "B", {"name": {"en": "C"}}])",
         {"C"},
         {R"(Skipped the catalogue's book at index 0: "video_ru"[1] is a number, not a text)",
          R"(Skipped the catalogue's book at index 1: it is a text, not an object)"}},
        {R"([{"name": {"en": "A"}, "logo": true}, {"name": {"en": "B"}, "subname": null}])",
         {"B"},
         {R"(Skipped the catalogue's book at index 0: "logo" is a boolean, not an object of texts)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CatalogueReading reading = ReadCatalogue(c.text);
        ASSERT_TRUE(reading.data);
        std::vector<std::string> ids;
        for (const auto& book : reading.data->books)
            ids.push_back(book->BookID());
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(reading.skipped, c.skipped);
    }
}

TEST(CatalogueReaderTest, TextThatIsNoCatalogueSaysWhy) {
    // The byte C3 opens a two-byte UTF-8 sequence and 28 cannot continue it, hence the UTF-8 row.
    // The last two rows stand on either side of the nesting limit: 1023 arrays inside each other
    // still parse and fail only as an unusable book, while 100000 are refused for their depth.
    const std::pair<std::string, std::string> cases[] = {
        {"", "it is empty"},
        {" \n\t", "it is empty"},
        {"<html></html>", "it is not well-formed JSON"},
        {"[{\"name\": {\"en\": \"\xC3\x28\"}}]", "it is not valid UTF-8"},
        {"[{}", "it is not well-formed JSON"},
        {"[] [1]", "it is not well-formed JSON"},
        {R"({"books": []})", "it is an object, not an array of books"},
        {"\"text\"", "it is a text, not an array of books"},
        {"[1, 2]", "none of its 2 books could be read"},
        {std::string(1023, '[') + std::string(1023, ']'), "none of its 1 books could be read"},
        {std::string(100000, '[') + std::string(100000, ']'), "it nests deeper than 1024 levels"},
    };
    for (const auto& [text, why] : cases) {
        // Cut to 40 characters because the deepest text is 200000 characters long and would flood
        // a failure message.
        SCOPED_TRACE(text.substr(0, 40));
        const CatalogueReading reading = ReadCatalogue(text);
        EXPECT_FALSE(reading.data);
        // Only the start is compared, so the error may go on with further detail after the reason.
        EXPECT_EQ(reading.error.substr(0, why.size()), why);
    }
    // The counterpart to the empty text above: "[]" holds no books either, yet it is a catalogue
    // and leaves no error.
    const CatalogueReading empty = ReadCatalogue("[]");
    ASSERT_TRUE(empty.data);
    EXPECT_TRUE(empty.data->books.empty());
    EXPECT_TRUE(empty.error.empty());
}

// A member that repeats counts by its last value, inside a text object as
// in a book; null reads as absent wherever it stands.
TEST(CatalogueReaderTest, RepeatedMembersCountByTheirLastValueAndNullIsAbsent) {
    struct Case {
        const char* text;
        bool kept;
        const char* id;
        const char* jp; // name.jp
        std::vector<std::string> videos;
    };
    // Only the last value's type matters: "en": 5 followed by "en": "A" keeps the book, and the
    // reverse order loses it. A last null wipes the earlier value, so the book whose "name" ends
    // as null has an empty BookID and is kept for its video alone.
    const Case cases[] = {
        {R"([{"name": {"en": "A"}, "name": {"en": "B"}}])", true, "B", "", {}},
        {R"([{"name": {"en": "A", "en": "B"}}])", true, "B", "", {}},
        {R"([{"name": {"en": "A", "jp": null}}])", true, "A", "", {}},
        {R"([{"name": {"en": "A", "jp": "x", "jp": null}}])", true, "A", "", {}},
        {R"([{"name": {"en": "A", "jp": null, "jp": "x"}}])", true, "A", "x", {}},
        {R"([{"name": {"en": 5, "en": "A"}}])", true, "A", "", {}},
        {R"([{"name": {"en": "A", "en": 5}}])", false, "", "", {}},
        {R"([{"name": 5, "name": {"en": "A"}}])", true, "A", "", {}},
        {R"([{"name": {"en": "A"}, "name": null, "video_ru": ["v.mp4"]}])", true, "", "", {"v.mp4"}},
        {R"([{"video_ru": ["a.mp4"], "video_ru": ["b.mp4", "c.mp4"]}])", true, "", "", {"b.mp4", "c.mp4"}},
        {R"([{"name": {"en": "A"}, "video_ru": ["a.mp4"], "video_ru": null}])", true, "A", "", {}},
        {R"([{"video_ru": ["a.mp4"], "video_ru": "b.mp4"}])", false, "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CatalogueReading reading = ReadCatalogue(c.text);
        if (!c.kept) {
            EXPECT_FALSE(reading.data);
            // Each text holds a single book, so skipping it gives exactly one message and also
            // leaves no catalogue.
            EXPECT_EQ(reading.skipped.size(), 1u);
            continue;
        }
        ASSERT_TRUE(reading.data);
        ASSERT_EQ(reading.data->books.size(), 1u);
        const BookItem& book = *reading.data->books[0];
        EXPECT_EQ(book.BookID(), c.id);
        EXPECT_EQ(book.name.jp, c.jp);
        // The expected answer comes from the row itself: a first character of '\0' means an empty
        // Japanese title.
        EXPECT_EQ(book.IsJapanese(), *c.jp != '\0');
        EXPECT_EQ(book.video_ru, c.videos);
        EXPECT_TRUE(reading.skipped.empty());
    }
}

// A book with nothing to show and nothing to play is left out; a catalogue
// left with no book is none.
TEST(CatalogueReaderTest, ABookWithoutTitleOrVideosIsNoBook) {
    struct Case {
        const char* text;
        std::vector<std::string> ids; // empty with `catalogue` false: no catalogue at all
        bool catalogue;
        std::size_t skipped;
    };
    // A null element of the array is skipped like a number or a text, unlike a null member, which
    // is merely absent; so the first row reports all six elements. Blank titles count as none, and
    // an icon does not make up for that. The ids are empty for books kept without an English
    // title, since BookID gives that one only.
    const Case cases[] = {
        {R"([1,"two",null,true,[],{}])", {}, false, 6},
        {R"([{}, {"name": {"en": "A"}}])", {"A"}, true, 1},
        {R"([{"name": {"ru": " ", "en": "\t"}, "logo": {"ru": "x.jpg"}}])", {}, false, 1},
        {R"([{"name": {"jp": "本"}}])", {""}, true, 0},  // a title in one language is enough
        {R"([{"video_ru": ["a.mp4"]}])", {""}, true, 0}, // so are videos
        {R"([{"name": null, "video_ru": []}, {"name": {"uz": "U"}}])", {""}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CatalogueReading reading = ReadCatalogue(c.text);
        ASSERT_EQ(reading.data.has_value(), c.catalogue) << reading.error;
        EXPECT_EQ(reading.skipped.size(), c.skipped);
        if (!c.catalogue) {
            EXPECT_NE(reading.error.find("none of its"), std::string::npos) << reading.error;
            continue;
        }
        std::vector<std::string> ids;
        for (const auto& book : reading.data->books)
            ids.push_back(book->BookID());
        EXPECT_EQ(ids, c.ids);
    }
    EXPECT_EQ(ReadCatalogue(R"([{}])").skipped,
              std::vector<std::string>{
                  "Skipped the catalogue's book at index 0: it has no title in any language and no videos"});
}

TEST(CatalogueReaderTest, NamesTheAppKeepsForItselfAreRefusedNamingTheBook) {
    // The match is on the whole name and on letter case, so "Settings.json" and
    // "booksData.json.mp4" are free to use. A leading dot alone does not reserve a name, and
    // ".part" does so only together with one. After ".tmp-" the six characters "Ab12Cd" match and
    // the five of "short" do not.
    const std::pair<const char*, bool> names[] = {
        {"booksData.json", true},    {"booksDataDummy.json", true}, {"settings.json", true},
        {".validators.json", true},  {".bookcompanion.lock", true}, {".a.mp4.part", true},
        {".a.mp4.part.json", true},  {".a.mp4.tmp-Ab12Cd", true},   {"a.mp4", false},
        {"a.mp4.part", false},       {"Settings.json", false},      {"booksData.json.mp4", false},
        {".a.mp4.tmp-short", false}, {".hidden.mp4", false},
    };
    for (const auto& [name, kept] : names)
        EXPECT_EQ(IsNameKeptByApp(name), kept) << name;

    // A reserved name costs the book only that video or icon, not its place in the catalogue. For
    // the icon it is the file name at the end of the URL that counts. The three messages therefore
    // stand beside one kept book, so the size of the skipped list is not a count of lost books.
    const CatalogueReading reading = ReadCatalogue(
        R"([{"name": {"en": "Fox"}, "video_ru": ["a.mp4", "settings.json", ".validators.json", "b.mp4"],
             "logo": {"ru": "http://h/files/booksData.json", "jp": "http://h/files/fox.jpg"}}])");
    ASSERT_TRUE(reading.data);
    ASSERT_EQ(reading.data->books.size(), 1u);
    const BookItem& fox = *reading.data->books[0];
    EXPECT_EQ(fox.video_ru, (std::vector<std::string>{"a.mp4", "b.mp4"}));
    EXPECT_EQ(fox.logo.ru, "");
    EXPECT_EQ(fox.logo.jp, "http://h/files/fox.jpg");
    EXPECT_EQ(
        reading.skipped,
        (std::vector<std::string>{
            R"(The catalogue's book "Fox" names the video "settings.json", a name the app keeps for its own files: it is left out)",
            R"(The catalogue's book "Fox" names the video ".validators.json", a name the app keeps for its own files: it is left out)",
            R"(The catalogue's book "Fox" names the icon "http://h/files/booksData.json", a name the app keeps for its own files: it is left out)"}));
}
