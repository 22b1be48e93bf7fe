/*
 * Checks the store of translated book texts, which is looked up by book id and tag and answers in
 * the currently selected language. The fixture loads the language screen before it asks for the
 * localization manager, then fills the store through a helper that gives each text a recognizable
 * value. Expected strings therefore show which book, tag and language an answer came from.
 */
#include "localization/LocalizationManager.h"
#include "support/TestScreens.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Makes one text for each language in the order Russian, Uzbek, English, Japanese. Without a
// Japanese edition the fourth stays empty, but it is still there.
LocalizedData Four(const std::string& prefix, bool japanese = true) {
    return {prefix + "-ru", prefix + "-uz", prefix + "-en", japanese ? prefix + "-jp" : ""};
}

class BookTextStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AddScreens(h);
        h.Load("LanguageSelectionScreen");
        loc = LocalizationManager::Instance();
    }
    // Appends one letter for each tag to the prefix: with "a" the English title is "at-en" and the
    // Russian icon "ai-ru".
    void Add(const std::string& id, const std::string& prefix, bool japanese = true) {
        loc->AddLocalizedBooksData(id, "book_title", Four(prefix + "t", japanese), "book_subtitle",
                                   Four(prefix + "s", japanese), "book_description",
                                   Four(prefix + "d", japanese), "book_icon", Four(prefix + "i", japanese));
    }
    Harness h;
    LocalizationManager* loc = nullptr;
};

} // namespace

TEST_F(BookTextStoreTest, AnswersInTheCurrentLanguageWithTheSharedIconRow) {
    Add("Fox", "a");
    struct Row {
        int lang;
        const char* title;
        const char* icon;
    };
    // Icons differ from titles: "ai-uz" and "ai-en" were handed in, yet languages 1 to 3 all
    // answer with the Russian icon, and Japanese alone has its own.
    for (Row r : {Row{1, "at-ru", "ai-ru"}, Row{2, "at-uz", "ai-ru"}, Row{3, "at-en", "ai-ru"},
                  Row{4, "at-jp", "ai-jp"}}) {
        loc->SelectLanguage(r.lang);
        EXPECT_EQ(loc->GetLocalizedBookData("Fox", "book_title"), r.title) << r.lang;
        EXPECT_EQ(loc->GetLocalizedBookData("Fox", "book_icon"), r.icon) << r.lang;
    }
    auto all = loc->GetAllLocalizedBookData("Fox", "book_icon");
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (LocalizationManager::BookTexts{"ai-ru", "ai-ru", "ai-ru", "ai-jp"}));
}

TEST_F(BookTextStoreTest, MissingBooksTagsAndAnEmptyStoreGiveTheMissingText) {
    EXPECT_EQ(loc->GetLocalizedBookData("Fox", "book_title"), "Localized Text Not Found!");
    EXPECT_FALSE(loc->GetAllLocalizedBookData("Fox", "book_title"));
    Add("Fox", "a");
    // Book id and tag both have to match exactly, including case. A miss gives the placeholder
    // text from the single lookup and an empty result from the one that returns all languages.
    EXPECT_EQ(loc->GetLocalizedBookData("Wolf", "book_title"), "Localized Text Not Found!");
    EXPECT_EQ(loc->GetLocalizedBookData("Fox", "book_author"), "Localized Text Not Found!");
    EXPECT_EQ(loc->GetLocalizedBookData("fox", "book_title"), "Localized Text Not Found!");
    EXPECT_FALSE(loc->GetAllLocalizedBookData("Fox", "Book_Title"));
}

// A second add under a known id changes none of its texts, neither the title nor the description.
TEST_F(BookTextStoreTest, FirstAddWins) {
    Add("Fox", "first");
    Add("Fox", "second");
    loc->SelectLanguage(3);
    EXPECT_EQ(loc->GetLocalizedBookData("Fox", "book_title"), "firstt-en");
    EXPECT_EQ(loc->GetLocalizedBookData("Fox", "book_description"), "firstd-en");
}

TEST_F(BookTextStoreTest, BookWithoutJapaneseEditionAnswersEmptyInJapanese) {
    Add("Fox", "a", /*japanese=*/false);
    loc->SelectLanguage(4);
    // The empty text is the stored answer. It is neither replaced by another language nor reported
    // as missing.
    EXPECT_EQ(loc->GetLocalizedBookData("Fox", "book_title"), "");
}

// Values below and above the range both read the Russian text, for titles as well as icons.
TEST_F(BookTextStoreTest, LanguageOutsideOneToFourAnswersAsRussian) {
    Add("Fox", "a");
    loc->SelectLanguage(0);
    EXPECT_EQ(loc->GetLocalizedBookData("Fox", "book_title"), "at-ru");
    loc->SelectLanguage(9);
    EXPECT_EQ(loc->GetLocalizedBookData("Fox", "book_icon"), "ai-ru");
}

TEST_F(BookTextStoreTest, StoreKeepsTextsNotRecords) {
    BookItem book;
    book.name = Four("t");
    loc->AddLocalizedBooksData("Fox", "book_title", book.name, "book_subtitle", {}, "book_description", {},
                               "book_icon", {});
    // Changing the record after the add must not reach the store, which has to hold its own copy
    // of the text.
    book.name.ru = "changed";
    loc->SelectLanguage(1);
    EXPECT_EQ(loc->GetLocalizedBookData("Fox", "book_title"), "t-ru");
}
