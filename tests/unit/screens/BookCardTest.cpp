/*
 * Checks how a book card fills its labels, icon and divider from a book record in the current
 * language. SetUp builds the card by hand and wires its parts, MakeBook puts a record's texts into
 * the localization manager, and SetupBook looks them up again for the card. The tests therefore
 * add the book and select the language before they call SetupBook, and then read the card's parts
 * directly. The last test covers a separate label that takes its text from the card.
 */
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "localization/LocalizedBookText.h"
#include "screens/Book.h"
#include "support/TestScreens.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class BookCardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AddScreens(h);
        h.Load("LanguageSelectionScreen");
        loc = LocalizationManager::Instance();
        Node& card = h.Rt().CreateRoot("Card");
        book = &card.AddComponent<Book>();
        book->bookIcon = &card.AddChild("Icon").AddComponent<Image>();
        book->bookTitle = &card.AddChild("Title").AddComponent<Text>();
        book->bookSubitle = &card.AddChild("Subtitle").AddComponent<Text>();
        book->bookDescription = &card.AddChild("Description").AddComponent<Text>();
        book->dividerLineImage = &card.AddChild("Divider").AddComponent<Image>();
    }
    // The four texts stand in the order of language numbers 1 to 4: Russian, Uzbek, English,
    // Japanese. The id is also the English name, and the two must match, because a card is handed
    // only the record and finds the stored texts by that name. The description is the same in each
    // language, so a blank one is blank whatever is selected.
    BookItemPtr MakeBook(const std::string& id, const std::string& description) {
        auto b = std::make_shared<BookItem>();
        b->name = {"Лис", "Tulki", id, "きつね"};
        b->subname = {"с", "s", "sub", "サブ"};
        b->description = {description, description, description, description};
        b->SetBookIcon(std::make_shared<Texture>(4, 4));
        loc->AddLocalizedBooksData(id, "book_title", b->name, "book_subtitle", b->subname, "book_description",
                                   b->description, "book_icon", b->logo);
        return b;
    }
    Harness h;
    LocalizationManager* loc = nullptr;
    Ref<Book> book;
};

} // namespace

TEST_F(BookCardTest, FillsTextsIconAndRecord) {
    loc->SelectLanguage(2);
    auto b = MakeBook("Fox", "A fox.");
    book->SetupBook(b);
    EXPECT_EQ(book->bookTitle->GetText(), "Tulki");
    EXPECT_EQ(book->bookSubitle->GetText(), "s");
    EXPECT_EQ(book->bookDescription->GetText(), "A fox.");
    EXPECT_EQ(book->bookIcon->texture, b->GetIconTexture());
    EXPECT_EQ(book->BookInfo(), b);
    EXPECT_TRUE(book->dividerLineImage->Enabled());
}

TEST_F(BookCardTest, FontsFollowTheLanguage) {
    auto b = MakeBook("Fox", "d");
    for (int lang = 1; lang <= 4; ++lang) {
        loc->SelectLanguage(lang);
        book->SetupBook(b);
        // Only language 4 changes the fonts, and the title keeps a bold face in both cases.
        const bool jp = lang == 4;
        EXPECT_EQ(book->bookTitle->style.font, jp ? eFont::JapaneseBold : eFont::Bold) << lang;
        EXPECT_EQ(book->bookSubitle->style.font, jp ? eFont::Japanese : eFont::Regular) << lang;
        EXPECT_EQ(book->bookDescription->style.font, jp ? eFont::Japanese : eFont::Regular) << lang;
    }
}

TEST_F(BookCardTest, BlankDescriptionTurnsTheDividerOffForGood) {
    for (const char* blank : {"", "   ", " \t "}) {
        // Switched back on by hand in each round, or the second blank would pass on what the first
        // left behind.
        book->dividerLineImage->SetEnabled(true);
        // The blank is part of the id, as in "Blankx" and "Blank   x", so each round stores a book
        // of its own.
        book->SetupBook(MakeBook(std::string("Blank") + blank + "x", blank));
        EXPECT_FALSE(book->dividerLineImage->Enabled()) << "'" << blank << "'";
    }
    // SetupBook turns the divider off but not on again, so a card reused for a book with a
    // description still has none.
    book->SetupBook(MakeBook("Full", "Now with a description"));
    EXPECT_FALSE(book->dividerLineImage->Enabled());
    EXPECT_EQ(book->bookDescription->GetText(), "Now with a description");
}

TEST_F(BookCardTest, BookMissingFromTheStoreShowsTheMissingText) {
    auto b = std::make_shared<BookItem>();
    b->name.en = "Unknown";
    book->SetupBook(b);
    EXPECT_EQ(book->bookTitle->GetText(), "Localized Text Not Found!");
    EXPECT_EQ(book->bookSubitle->GetText(), "Localized Text Not Found!");
    EXPECT_EQ(book->bookDescription->GetText(), "Localized Text Not Found!");
    // The missing text stands in for the description and is not blank, so the divider stays on.
    EXPECT_TRUE(book->dividerLineImage->Enabled());
}

TEST_F(BookCardTest, NoJapaneseTextOnlyInJapaneseWithAnEmptyTitle) {
    auto b = MakeBook("Fox", "d");
    auto noJp = std::make_shared<BookItem>();
    noJp->name = {"р", "u", "NoJp", ""};
    // The fourth name is empty, so this book has no Japanese title; its subtitle and description
    // are empty in all languages and do not set the flag in languages 1 to 3.
    loc->AddLocalizedBooksData("NoJp", "book_title", noJp->name, "book_subtitle", {}, "book_description", {},
                               "book_icon", {});
    for (int lang = 1; lang <= 3; ++lang) {
        loc->SelectLanguage(lang);
        book->SetupBook(noJp);
        EXPECT_FALSE(book->NoJapaneseText()) << lang;
    }
    loc->SelectLanguage(4);
    book->SetupBook(noJp);
    EXPECT_TRUE(book->NoJapaneseText());
    // The flag is worked out anew in each call, so a book with a Japanese title clears it on the
    // same card.
    book->SetupBook(b);
    EXPECT_FALSE(book->NoJapaneseText());
}

TEST_F(BookCardTest, LocalizedBookTextLabelReadsItsCardOnce) {
    loc->SelectLanguage(3);
    auto b = MakeBook("Fox", "d");
    book->SetupBook(b);
    Node& n = h.Rt().CreateRoot("Label");
    auto& label = n.AddComponent<Text>();
    auto& lbt = n.AddComponent<LocalizedBookText>();
    lbt.key = "book_subtitle";
    // Key and card are set before the first Step, in which the label reads its text.
    lbt.book = book.Get();
    h.Step();
    EXPECT_EQ(label.GetText(), "sub");
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Fox"));
    // The Russian subtitle is "с", but the label has read its text already and keeps the English
    // "sub".
    loc->SelectLanguage(1);
    h.Step();
    EXPECT_EQ(label.GetText(), "sub");
}
