// The book list screen (the real "BookSelectionScene") with the catalogue
// on the loopback content server: preloaded books, the downloaded
// catalogue, Japanese hiding, pull-to-refresh through real input.

#include "CatalogueFixture.h"

#include "engine/ui/Image.h"
#include "engine/ui/PullToRefresh.h"
#include "scenes/Cards.h"
#include "screens/Book.h"
#include "screens/MyScrollView.h"

using namespace engine;
using namespace std::chrono_literals;

namespace {

// Drives the book list from app start to the cards on screen. OpenList starts the app and its
// start-up work, LoadList then opens the screen, and the two are separate so that a test can wait
// for a refresh or answer its question in between. From there Names, Card and PreloadedIds read
// the manager's container, while PullListDown or a click on a message box moves the list on. The
// lookups go through Manager() afresh on each call, so they need the book list scene to be loaded.
class BookListTest : public CatalogueFixture {
  public:
    // Starts the app with the real book list and opens it.
    void OpenList(const ContentAddresses& s, std::function<void(BooksManager&)> adjust = {}) {
        Start(s, eBookList::Real, std::move(adjust));
    }
    // Returns void because a failing ASSERT_NE leaves the function with a plain return.
    void LoadList() {
        h.Load("BookSelectionScene");
        // Some tests read Names() straight after this call without waiting, so for them the list
        // has to be filled within these two frames.
        h.Step(2);
        ASSERT_NE(Manager(), nullptr);
    }
    // Gives null when the scene has no such node or the node lacks the component. The test that
    // leaves the screen relies on this to see that the list is gone.
    BooksManager* Manager() const {
        Node* node = h.Find("BooksManager");
        return node ? node->GetComponent<BooksManager>() : nullptr;
    }
    // Dereferences Manager() unchecked, so it may be called only while the book list scene is
    // loaded. Names() and Card() share this precondition.
    Node& Container() const { return *Manager()->booksContainer; }
    // The list's children by name, in order, without those on their way out.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        // The pull hint is a child of the container like the cards, so it counts as a name: three
        // books give four names.
        for (const auto& child : Container().Children())
            if (!child->IsDestroyPending())
                out.push_back(child->Name());
        return out;
    }
    Node* Card(const std::string& id) const {
        // Hidden cards are found too, since only pending destruction is checked. Callers test
        // ActiveSelf() for visibility. The pointer is borrowed from the container and lasts only
        // as long as the card does.
        for (const auto& child : Container().Children())
            if (child->Name() == id && !child->IsDestroyPending())
                return child.get();
        return nullptr;
    }
    std::vector<std::string> PreloadedIds() const {
        std::vector<std::string> out;
        // Reads the ids from the manager instead of spelling them out, so the expectations follow
        // whatever books are shipped.
        for (const auto& b : *Manager()->preloadedBooks)
            out.push_back(b->BookID());
        return out;
    }
    // Takes the first list by value, so a caller can build several expectations from the same
    // preloaded ids without changing them.
    static std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    Node& ListNode() const { return *h.Find("BookList"); }
    MyScrollView& List() const { return *ListNode().GetComponent<MyScrollView>(); }
    PullToRefresh& Refresh() const { return *ListNode().GetComponent<PullToRefresh>(); }
    // Drags the list down well past the refresh control's pull distance, with the mouse.
    void PullListDown() {
        // The y axis points up here: going from 300 above the centre to 700 below it is a pull of
        // 1000 units downwards.
        const Vec2 c = h.CenterOf(ListNode());
        h.Drag({c.x, c.y + 300}, {c.x, c.y - 700}, 25);
    }
};

} // namespace

TEST_F(BookListTest, AFreshInstallShowsThePreloadedBooksThenTheHint) {
    OpenList(Settings());
    LoadList();
    ASSERT_TRUE(RunUntil([&] { return !Names().empty(); }));
    const auto ids = PreloadedIds();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(Names(), Concat(ids, {"PullDownToLoadMore"}));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        Node* card = Card(ids[i]);
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(card->ActiveSelf());
        // Compares pointers, so the card must hold the very record of the preloaded list and not
        // an equal copy.
        EXPECT_EQ(card->GetComponent<Book>()->BookInfo(), (*Manager()->preloadedBooks)[i]);
        const TexturePtr icon = (*Manager()->preloadedBooks)[i]->GetIconTexture();
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon, (*Manager()->preloadedBooksTextures)[i]);
        EXPECT_GT(icon->Width(), 1) << "the shipped icon";
    }
    EXPECT_EQ(Manager()->MyBooks().size(), 3u);
    // With no catalogue on the device, neither starting the app nor opening the list contacts the
    // server. The exact request counts in the pull tests build on this.
    EXPECT_EQ(content->TotalRequestCount(), 0u);
}

TEST_F(BookListTest, FillingTheListAgainAddsNoCardAndOneHint) {
    OpenList(Settings());
    LoadList();
    ASSERT_TRUE(RunUntil([&] { return !Names().empty(); }));
    const auto before = Names();
    // The card addresses are kept because equal names alone would not tell a reused card from a
    // rebuilt one.
    std::vector<Node*> cards;
    for (const std::string& id : PreloadedIds())
        cards.push_back(Card(id));
    Manager()->SetupPreloadedBooks();
    Manager()->SetupBooks();
    EXPECT_EQ(Names(), before); // at once: the old hints are already out
    h.Step();
    EXPECT_EQ(Names(), before);
    // Names() leaves out nodes waiting to be destroyed, so the raw child count is compared as
    // well, after a frame, to prove that the replaced hints have really gone.
    EXPECT_EQ(Container().Children().size(), before.size());
    const auto ids = PreloadedIds();
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(Card(ids[i]), cards[i]) << "the card is reused";
}

TEST_F(BookListTest, APullThroughTheListDownloadsAndAppendsNewBooksAfterTheQuestion) {
    content.Write("booksData.json",
                  CatalogueJson({{"New One", content.Url("n1.jpg")}, {"New Two", content.Url("n2.jpg")}}));
    content.Write("n1.jpg", JpegIcon(24, 24, 1));
    content.Write("n2.jpg", JpegIcon(24, 24, 2));
    OpenList(Settings());
    LoadList();
    ASSERT_TRUE(RunUntil([&] { return !Names().empty(); }));
    const auto preloaded = PreloadedIds();

    EXPECT_FALSE(Refresh().IsRefreshing());
    PullListDown();
    EXPECT_TRUE(Refresh().IsRefreshing());
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Starting json download "));
    MessageBox* box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(content->RequestCount("booksData.json"), 2u); // the probe and the download
    // Refreshing ended with the download; the list keeps its cards until the icons are in.
    ASSERT_TRUE(RunUntil([&] { return !Refresh().IsRefreshing(); }));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Ended json download "));
    EXPECT_EQ(Names(), Concat(preloaded, {"PullDownToLoadMore"}));

    h.Click(box->buttonTwo->GetNode());
    // Six names are the three preloaded books, the two new ones and the hint.
    ASSERT_TRUE(RunUntil([&] { return Names().size() == 6; }));
    EXPECT_EQ(Names(), Concat(preloaded, {"New One", "New Two", "PullDownToLoadMore"}));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "GetDownloadedBooksList()"));
    EXPECT_NE(Card("New Two")->GetComponent<Book>()->BookInfo()->GetIconTexture(), nullptr);
    EXPECT_TRUE(Card("New One")->ActiveSelf());
}

// The note shows only after a pull that fetched the catalogue and found every
// book of it on the list already: not after the pull that brought new books.
TEST_F(BookListTest, APullThatFindsNothingNewSaysTheListIsUpToDate) {
    content.Write("booksData.json", CatalogueJson({{"New One", content.Url("n1.jpg")}}));
    content.Write("n1.jpg", JpegIcon(24, 24, 1));
    OpenList(Settings());
    LoadList();
    ASSERT_TRUE(RunUntil([&] { return !Names().empty(); }));
    // The same node serves both pulls and is only switched on and off, so one reference is enough
    // while the screen stays loaded.
    Node& note = *Manager()->upToDateNote;
    EXPECT_FALSE(note.ActiveSelf());

    PullListDown();
    MessageBox* box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr);
    h.Click(box->buttonTwo->GetNode());
    ASSERT_TRUE(RunUntil([&] { return Card("New One") != nullptr; }));
    EXPECT_FALSE(note.ActiveSelf()) << "that pull brought a book";

    // The first pull stored the icon and added the card, so this one fetches the same catalogue
    // with nothing left to add and no question to ask.
    PullListDown();
    ASSERT_TRUE(RunUntil([&] { return note.ActiveSelf(); }));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "The book list is up to date"));
    h.Step(); // the label takes its text at its first frame
    auto* label = note.FindChild("Label")->GetComponent<Text>();
    EXPECT_EQ(label->GetText(), LocalizationManager::Instance()->GetLocalizedUIText("up_to_date_text"));
    EXPECT_TRUE(OpenBoxes().empty());
    ASSERT_TRUE(RunUntil([&] { return !note.ActiveSelf(); })) << "the note goes after a moment";
}

// The note must not show after a pull that brought new books, nor after one
// whose download or probe failed (the list then shows the copy on the
// device); every frame of each pull is watched.
TEST_F(BookListTest, APullThatFailsOrBringsNewBooksShowsNoUpToDateNote) {
    content.Write("booksData.json", CatalogueJson({{"New One", content.Url("n1.jpg")}}));
    content.Write("n1.jpg", JpegIcon(24, 24, 1));
    OpenList(Settings());
    LoadList();
    ASSERT_TRUE(RunUntil([&] { return !Names().empty(); }));
    Node& note = *Manager()->upToDateNote;
    bool shown = false;
    // Runs frames until `done`, and half a second more (the note would show
    // as the download reports), noting whether the note ever showed.
    const auto watch = [&](const std::function<bool()>& done) {
        shown = false;
        const bool ended = RunUntil([&] {
            shown |= note.ActiveSelf();
            return done();
        });
        h.RunFor(
            [&] {
                shown |= note.ActiveSelf();
                return false;
            },
            0.5);
        return ended;
    };

    PullListDown();
    MessageBox* box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr);
    shown |= note.ActiveSelf();
    h.Click(box->buttonTwo->GetNode());
    ASSERT_TRUE(watch([&] { return Card("New One") != nullptr; }));
    EXPECT_FALSE(shown) << "a pull that brought a book";
    const auto listed = Names();

    struct Case {
        const char* what;
        contentserver::Fault fault;
        bool shows;
    };
    const Case cases[] = {
        {"the download answers 503", {.status = 503, .afterRequests = 1}, false},
        {"the server stage of the probe answers 503", {.status = 503}, false},
        {"the download stalls past its time-out", {.stall = 5s, .afterRequests = 1}, false},
        {"a pull that finds nothing new", {}, true},
    };
    dd->catalogueTimeoutSeconds = 0.3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        content->ResetRequestCounts();
        content->SetFault("booksData.json", c.fault);
        PullListDown();
        ASSERT_TRUE(Refresh().IsRefreshing());
        ASSERT_TRUE(watch([&] { return !Refresh().IsRefreshing(); }));
        EXPECT_EQ(shown, c.shows);
        EXPECT_EQ(h.Log().HasContaining(eLogLevel::Info, "The book list is up to date"), c.shows);
        EXPECT_EQ(Names(), listed) << "the list keeps its books";
        for (Node* open : OpenBoxes())
            h.Click(open->GetComponent<MessageBox>()->buttonOne->GetNode());
        h.Step(2);
        h.Log().Clear();
    }
}

TEST_F(BookListTest, APullThatBringsNoNewIconsLeavesTheListAsItWas) {
    content.Write("booksData.json", CatalogueJson({{"New One", content.Url("n1.jpg")}}));
    content.Write("n1.jpg", JpegIcon(24, 24, 1));
    // With the icon already on the device the pull has nothing to download, so it asks nothing and
    // the shown list stays, even though the catalogue names a book that has no card.
    PutOnDevice("n1.jpg", JpegIcon(24, 24, 1));
    OpenList(Settings());
    LoadList();
    ASSERT_TRUE(RunUntil([&] { return !Names().empty(); }));
    const auto before = Names();
    PullListDown();
    // Without this check the wait on the next line would succeed at once if the pull had never
    // started a refresh.
    ASSERT_TRUE(Refresh().IsRefreshing());
    ASSERT_TRUE(RunUntil([&] { return !Refresh().IsRefreshing(); }));
    // Gives a late card or question time to appear. Checking at once could pass before anything
    // had the chance to go wrong.
    RunIdle(0.3);
    EXPECT_EQ(Names(), before);
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_TRUE(dd->IsReady());
    // Zero means that not even the size of the icon was asked for.
    EXPECT_EQ(content->RequestCount("n1.jpg"), 0u);
}

TEST_F(BookListTest, AShippedBookTheCatalogueNamesBecomesTheCataloguesBook) {
    // The preloaded books' icons on this server, so that every request stays here.
    std::vector<std::string> preloadedIcons;
    OpenList(Settings(), [this, &preloadedIcons](BooksManager& m) {
        for (std::size_t i = 0; i < m.preloadedBooks->size(); ++i) {
            const std::string name = "pre" + std::to_string(i) + ".jpg";
            const std::string url = content.Url(name);
            (*m.preloadedBooks)[i]->logo = {url, url, url, url};
            content.Write(name, JpegIcon(24, 24, static_cast<unsigned>(i)));
            preloadedIcons.push_back(name);
        }
    });
    // The list screen is built on load; the catalogue names its first book.
    h.Load("BookSelectionScene");
    h.Step(2);
    ASSERT_NE(Manager(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return !Names().empty(); }));
    const auto preloaded = PreloadedIds();
    const BookItemPtr first = (*Manager()->preloadedBooks)[0];
    const TexturePtr firstIcon = first->GetIconTexture();
    content.Write("booksData.json",
                  CatalogueJson({{preloaded[0], content.Url("dup.jpg"), "別の題", {}, {}, "Другое"},
                                 {"New One", content.Url("n1.jpg")}}));
    content.Write("dup.jpg", JpegIcon(24, 24, 9));
    content.Write("n1.jpg", JpegIcon(24, 24, 1));

    Manager()->RefreshItems();
    MessageBox* box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr);
    h.Click(box->buttonTwo->GetNode());
    ASSERT_TRUE(RunUntil([&] { return Names().size() == 5; }));
    EXPECT_EQ(Names(), Concat(preloaded, {"New One", "PullDownToLoadMore"}));
    // The shipped book is the catalogue's book now: its record (its videos),
    // its texts and its icon.
    const BookItemPtr fromCatalogue = dd->GetBooks()->books[0];
    EXPECT_EQ(Card(preloaded[0])->GetComponent<Book>()->BookInfo(), fromCatalogue);
    EXPECT_NE(fromCatalogue->GetIconTexture(), nullptr);
    EXPECT_NE(fromCatalogue->GetIconTexture(), firstIcon);
    EXPECT_EQ(loc->GetLocalizedBookData(preloaded[0], "book_title"), preloaded[0]);
    loc->SelectLanguage(1);
    EXPECT_EQ(loc->GetLocalizedBookData(preloaded[0], "book_title"), "Другое");
    EXPECT_EQ(content->RequestCount("dup.jpg"), 2u); // size and download
    EXPECT_EQ(content->RequestCount(preloadedIcons[0]), 0u);
    EXPECT_TRUE(ReadDevice("dup.jpg").has_value());
    // And the next start counts it as any book: the copy and its icons are
    // there, so the catalogue is listed, not the shipped books.
    EXPECT_TRUE(dd->CheckIfBooksLoadedAndSavedToDevice());
}

TEST_F(BookListTest, InJapaneseABookWithoutAJapaneseTitleHasAHiddenCard) {
    // Has to come before OpenList, because the app settles its language when it starts.
    SystemInfo::SetLanguageOverride(eSystemLanguage::Japanese);
    const std::string catalogue = CatalogueJson({{"Japanese Too", content.Url("j1.jpg"), "日本の本"},
                                                 {"Not In Japanese", content.Url("n1.jpg"), ""}});
    // The server and the device hold the same catalogue, and both icons are on the device, so the
    // start-up refresh can finish without a question.
    content.Write("booksData.json", catalogue);
    PutOnDevice("booksData.json", catalogue);
    PutOnDevice("j1.jpg", JpegIcon(24, 24, 1));
    PutOnDevice("n1.jpg", JpegIcon(24, 24, 2));
    OpenList(Settings());
    ASSERT_EQ(loc->CurrentLanguage(), Language::Japanese);
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); })); // the start-up refresh
    LoadList();
    ASSERT_TRUE(RunUntil([&] { return !Names().empty(); }));
    // The downloaded catalogue replaces the preloaded books.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Japanese Too", "Not In Japanese", "PullDownToLoadMore"}));
    EXPECT_TRUE(Card("Japanese Too")->ActiveSelf());
    // The hidden card stays in the container, which is why Names() lists it above. A language
    // change can then show it again without building a new one.
    EXPECT_FALSE(Card("Not In Japanese")->ActiveSelf());
    EXPECT_TRUE(Manager()->IsJapaneseLanguageAndHasNoJapaneseText(*dd->GetBooks()->books[1]));

    // Languages 1 to 3 are the ones other than Japanese, which is 4. Selecting a language does not
    // by itself stand for a refill here: SetupBooks() is called after each change to apply the
    // visibility.
    for (std::int32_t lang : {1, 2, 3}) {
        loc->SelectLanguage(lang);
        Manager()->SetupBooks();
        EXPECT_TRUE(Card("Not In Japanese")->ActiveSelf()) << lang;
        EXPECT_FALSE(Manager()->IsJapaneseLanguageAndHasNoJapaneseText(*dd->GetBooks()->books[1])) << lang;
    }
    loc->SelectLanguage(4);
    Manager()->SetupBooks();
    EXPECT_FALSE(Card("Not In Japanese")->ActiveSelf());
    // The hint has to stay last after the repeated refills, not just after the first one.
    EXPECT_EQ(Names().back(), "PullDownToLoadMore");
}

TEST_F(BookListTest, ACancelledQuestionLeavesTheListShowingWhatItHas) {
    // The device knows Alpha with its icon, while the server's catalogue adds Beta. The missing
    // icon of Beta is what makes the start-up refresh ask.
    PutOnDevice("booksData.json", CatalogueJson({{"Alpha", content.Url("a.jpg")}}));
    PutOnDevice("a.jpg", JpegIcon(24, 24, 1));
    content.Write("booksData.json",
                  CatalogueJson({{"Alpha", content.Url("a.jpg")}, {"Beta", content.Url("b.jpg")}}));
    content.Write("a.jpg", JpegIcon(24, 24, 1));
    content.Write("b.jpg", JpegIcon(24, 24, 2));
    OpenList(Settings());
    MessageBox* box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr);
    h.Click(box->buttonOne->GetNode()); // cancel
    // Checked without waiting: declining ends the refresh, so the downloader must not stay busy.
    EXPECT_TRUE(dd->IsReady());

    // The new catalogue lacks Beta's icon, so the list shows its preloaded
    // books, at once.
    LoadList();
    const auto preloaded = PreloadedIds();
    EXPECT_EQ(Names(), Concat(preloaded, {"PullDownToLoadMore"}));
    PullListDown();
    box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr);
    h.Click(box->buttonTwo->GetNode());
    // The three extra names are Alpha, Beta and the hint. The list was already showing the
    // preloaded books, so the downloaded ones are added after them instead of replacing them.
    ASSERT_TRUE(RunUntil([&] { return Names().size() == preloaded.size() + 3; }));
    EXPECT_TRUE(dd->IsReady());
    EXPECT_EQ(Names(), Concat(preloaded, {"Alpha", "Beta", "PullDownToLoadMore"}));
}

namespace {

// What keeps a start-up refresh from bringing a new catalogue.
struct BlankListCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters and digits.
    const char* what;
    // Runs before the app starts, so that a fault is in place when the start-up refresh makes its
    // first request.
    std::function<void(BookListTest&)> arrange;
    bool cancelQuestion;   // the refresh asks about a missing icon, the reader declines
    bool openWhileRunning; // open the list while the refresh still waits on the server
};

// The shared fixture is already a test class, so the parameter is added through WithParamInterface
// instead of TestWithParam, which would bring in a second test base.
class NeverBlankTest : public BookListTest, public ::testing::WithParamInterface<BlankListCase> {};

} // namespace

// The book list shows the books it has with the pull hint within two frames
// of opening, whatever became of the start-up refresh.
TEST_P(NeverBlankTest, TheListShowsTheBooksItHasAtOnce) {
    const BlankListCase& c = GetParam();
    const std::string catalogue =
        CatalogueJson({{"Alpha", content.Url("a.jpg")}, {"Beta", content.Url("b.jpg")}});
    // The same two books are on the device and on the server, so the expected names are the same
    // in each case.
    PutOnDevice("booksData.json", catalogue);
    PutOnDevice("a.jpg", JpegIcon(24, 24, 1));
    // Beta's icon is on the device, but damaged unless the case needs it whole.
    PutOnDevice("b.jpg", c.cancelQuestion ? std::vector<std::uint8_t>{'x'} : JpegIcon(24, 24, 2));
    content.Write("booksData.json", catalogue);
    content.Write("a.jpg", JpegIcon(24, 24, 1));
    content.Write("b.jpg", JpegIcon(24, 24, 2));
    // Must follow the writes above: the HtmlPage case overwrites booksData.json, and a later write
    // of the good catalogue would undo that.
    c.arrange(*this);
    OpenList(Settings());
    // Each branch brings the refresh to the state its case is about: declined by the reader,
    // finished by itself, or still running. The question is looked at first, so a case sets at
    // most one of the two flags.
    if (c.cancelQuestion) {
        MessageBox* box = WaitForBox("download_books_permission_title_text");
        ASSERT_NE(box, nullptr);
        h.Click(box->buttonOne->GetNode());
    } else if (!c.openWhileRunning) {
        ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    } else {
        // The first request is the probe and the second the download, so a count of two means that
        // the download has reached the server. The next check makes sure it is still unanswered.
        ASSERT_TRUE(RunUntil([&] { return content->RequestCount("booksData.json") >= 2; }));
        ASSERT_FALSE(dd->IsReady());
    }
    h.Step();
    h.Load("BookSelectionScene");
    h.Step(2);
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Beta", "PullDownToLoadMore"}));
    for (const char* id : {"Alpha", "Beta"}) {
        ASSERT_NE(Card(id), nullptr) << id;
        // Looks at the parents too, since an active card under an inactive parent would still
        // leave the screen blank.
        EXPECT_TRUE(Card(id)->ActiveInHierarchy()) << id;
    }
    Book* alpha = Card("Alpha")->GetComponent<Book>();
    EXPECT_NE(alpha->bookIcon->texture, nullptr);
    EXPECT_FALSE(alpha->iconPlaceholder->ActiveSelf());
    Book* beta = Card("Beta")->GetComponent<Book>();
    // Covers both outcomes in one line: with the question cancelled the damaged icon gives no
    // texture, otherwise a texture is required. The placeholder check below mirrors it.
    EXPECT_EQ(beta->bookIcon->texture == nullptr, c.cancelQuestion);
    EXPECT_EQ(beta->iconPlaceholder->ActiveSelf(), c.cancelQuestion)
        << "a neutral cover where the icon is missing";
    // Other boxes may be open, for instance after a failed refresh, so only the title of the
    // download question is ruled out.
    for (Node* node : OpenBoxes())
        EXPECT_NE(node->GetComponent<MessageBox>()->titleText->GetText(),
                  T("download_books_permission_title_text"))
            << "opening the list asks nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NeverBlankTest,
    ::testing::Values(
        BlankListCase{"QuestionCancelled", [](BookListTest&) {}, true, false},
        BlankListCase{"Http500",
                      [](BookListTest& t) {
                          // One request is let through, so the probe succeeds and the error meets
                          // the download. The other faults in this list use the same count for the
                          // same reason.
                          t.content->SetFault("booksData.json", {.status = 500, .afterRequests = 1});
                      },
                      false, false},
        BlankListCase{"ShortBody",
                      [](BookListTest& t) {
                          // The announced length is far more than the body holds, so the transfer
                          // ends before the promised bytes have arrived.
                          t.content->SetFault("booksData.json",
                                              {.contentLengthText = "999999", .afterRequests = 1});
                      },
                      false, false},
        BlankListCase{"BrokenChunking",
                      [](BookListTest& t) {
                          // With no length given, the cut after 30 bytes can be noticed only from
                          // the unfinished transfer itself.
                          t.content->SetFault(
                              "booksData.json",
                              {.omitContentLength = true, .dropAfterBytes = 30, .afterRequests = 1});
                      },
                      false, false},
        BlankListCase{"RedirectToAFile",
                      [](BookListTest& t) {
                          // The redirect leaves HTTP for a local file, whose content must not end
                          // up as the catalogue.
                          t.content->SetFault("booksData.json",
                                              {.afterRequests = 1, .redirectTo = "file:///etc/hostname"});
                      },
                      false, false},
        BlankListCase{"RedirectLoop",
                      [](BookListTest& t) {
                          // The target is the faulted file again, so following the redirect leads
                          // to another redirect and never to a body.
                          t.content->SetFault(
                              "booksData.json",
                              {.afterRequests = 1, .redirectTo = "/public/files/booksData.json"});
                      },
                      false, false},
        BlankListCase{"HtmlPage",
                      [](BookListTest& t) { t.content.Write("booksData.json", "<html>sign in</html>"); },
                      false, false},
        // The download hangs (and would time out after 10 s): the list does not wait for it.
        BlankListCase{"DownloadHanging",
                      [](BookListTest& t) {
                          // The stall outlasts the download's own time limit, so the server gives
                          // no answer while the list is being opened and checked.
                          t.content->SetFault("booksData.json",
                                              {.stall = std::chrono::seconds(30), .afterRequests = 1});
                      },
                      false, true}),
    [](const auto& info) { return std::string(info.param.what); });

// A confirmed download whose icon fails is asked about once: the list shows
// every book (the one without its icon on a neutral cover) and the next pull
// tries the missing icon again.
TEST_F(BookListTest, AFailedIconIsAskedAboutOncePerPull) {
    content.Write("booksData.json",
                  CatalogueJson({{"New One", content.Url("n1.jpg")}, {"New Two", content.Url("n2.jpg")}}));
    content.Write("n1.jpg", JpegIcon(24, 24, 1));
    content.Write("n2.jpg", JpegIcon(24, 24, 2));
    // The first request, for the size, passes and the download after it fails. The question can
    // therefore still be asked and confirmed.
    content->SetFault("n2.jpg", {.status = 500, .afterRequests = 1});
    OpenList(Settings());
    LoadList();
    ASSERT_TRUE(RunUntil([&] { return !Names().empty(); }));
    const auto preloaded = PreloadedIds();
    // Counts only boxes with the download question's title, as each comparison adds 0 or 1. A
    // notice about the failed icon would not be counted.
    auto questions = [&] {
        std::size_t n = 0;
        for (Node* node : OpenBoxes())
            n += node->GetComponent<MessageBox>()->titleText->GetText() ==
                 T("download_books_permission_title_text");
        return n;
    };
    PullListDown();
    MessageBox* box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr);
    h.Click(box->buttonTwo->GetNode());
    // Three more than the preloaded books: New One, New Two and the hint. The book whose icon
    // failed gets its card all the same.
    ASSERT_TRUE(RunUntil([&] { return Names().size() == preloaded.size() + 3; }));
    // A repeated question might come some frames after the list is filled, so the test idles
    // before counting.
    RunIdle(0.5);
    EXPECT_EQ(questions(), 0u) << "asked again at once";
    EXPECT_EQ(Names(), Concat(preloaded, {"New One", "New Two", "PullDownToLoadMore"}));
    EXPECT_NE(Card("New One")->GetComponent<Book>()->bookIcon->texture, nullptr);
    EXPECT_EQ(Card("New Two")->GetComponent<Book>()->bookIcon->texture, nullptr);
    EXPECT_TRUE(Card("New Two")->GetComponent<Book>()->iconPlaceholder->ActiveSelf());
    EXPECT_TRUE(dd->IsReady());
    EXPECT_EQ(content->RequestCount("n2.jpg"), 2u); // its size and one download

    // The next pull asks about the missing icon alone, and gets it this time.
    for (Node* node : OpenBoxes())
        h.Click(node->GetComponent<MessageBox>()->buttonOne->GetNode());
    // Lifted before the pull, so that both the size request and the download of the retry succeed.
    content->ClearFault("n2.jpg");
    PullListDown();
    box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr);
    h.Click(box->buttonTwo->GetNode());
    ASSERT_TRUE(
        RunUntil([&] { return Card("New Two")->GetComponent<Book>()->bookIcon->texture != nullptr; }));
    EXPECT_FALSE(Card("New Two")->GetComponent<Book>()->iconPlaceholder->ActiveSelf());
    // The two requests are the size and the download of the first pull. The second pull must add
    // none.
    EXPECT_EQ(content->RequestCount("n1.jpg"), 2u) << "the icon it had was not fetched again";
    RunIdle(0.3);
    EXPECT_EQ(questions(), 0u);
}

TEST_F(BookListTest, ACataloguesOwnDuplicatesShowOneCardPerBook) {
    // The second Alpha differs from the first in icon and titles, while the second Beta is an
    // exact repeat. Both kinds of duplicate have to fold into the first entry.
    const std::string catalogue = CatalogueJson({{"Alpha", content.Url("a.jpg")},
                                                 {"Beta", content.Url("b.jpg")},
                                                 {"Alpha", content.Url("a2.jpg"), "別", {}, {}, "Другая"},
                                                 {"Beta", content.Url("b.jpg")}});
    PutOnDevice("booksData.json", catalogue);
    PutOnDevice("a.jpg", JpegIcon(24, 24, 1));
    PutOnDevice("b.jpg", JpegIcon(24, 24, 2));
    content.Write("booksData.json", catalogue);
    OpenList(Settings());
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    // The file a2.jpg is on neither the device nor the server. Treating it as a missing icon would
    // open the download question here.
    EXPECT_TRUE(OpenBoxes().empty()) << "the second Alpha's icon is the first one's, as its texts are";
    LoadList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Beta", "PullDownToLoadMore"}));
    // The card holds the first of the two Alpha records, so the earlier entry wins.
    EXPECT_EQ(Card("Alpha")->GetComponent<Book>()->BookInfo(), dd->GetBooks()->books[0]);
    // Filling again, after a pull, adds no card either.
    PullListDown();
    ASSERT_TRUE(RunUntil([&] { return !Refresh().IsRefreshing(); }));
    // Called directly because this pull had no icon to download, and the refill that follows an
    // icon download is what has to be checked.
    Manager()->OnIconsFinishedDownloading();
    h.Step();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Beta", "PullDownToLoadMore"}));
}

namespace {

struct RestartCase {
    const char* what;
    eSystemLanguage language;
    // The end of a file name, completed with a prefix per book: "ru.png" becomes a_ru.png and
    // b_ru.png. Its extension also decides the format in which the test writes the icon.
    const char* ruIcon;
    const char* jpIcon;
};

class RestartTest : public BookListTest, public ::testing::WithParamInterface<RestartCase> {};

} // namespace

// The catalogue downloaded in one run is the one the next run shows and
// refreshes, whatever the format of its icons and whichever language the
// reader uses.
TEST_P(RestartTest, TheDownloadedCatalogueSurvivesARestart) {
    const RestartCase& c = GetParam();
    content.Write("booksData.json", CatalogueJson({{"Alpha",
                                                    content.Url(std::string("a_") + c.ruIcon),
                                                    "アルファ",
                                                    {},
                                                    content.Url(std::string("a_") + c.jpIcon)},
                                                   {"Beta",
                                                    content.Url(std::string("b_") + c.ruIcon),
                                                    "ベータ",
                                                    {},
                                                    content.Url(std::string("b_") + c.jpIcon)}}));
    // Two endings and two prefixes give four files, so each book has both of its icons on the
    // server whichever one the language calls for.
    for (const char* icon : {c.ruIcon, c.jpIcon})
        for (const char* prefix : {"a_", "b_"}) {
            const std::string name = std::string(prefix) + icon;
            if (name.ends_with(".png"))
                content.Write(name, PngIcon(30, 30, 1));
            else
                content.Write(name, JpegIcon(30, 30, 2));
        }
    SystemInfo::SetLanguageOverride(c.language);
    OpenList(Settings());
    LoadList();
    ASSERT_TRUE(RunUntil([&] { return !Names().empty(); }));
    PullListDown();
    MessageBox* box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr);
    h.Click(box->buttonTwo->GetNode());
    // The card alone is not enough: the restart must wait until the downloader has finished as
    // well.
    ASSERT_TRUE(RunUntil([&] { return Card("Beta") != nullptr && dd->IsReady(); }));
    // Confirms that the first run really saved its catalogue and icons. Otherwise a failure after
    // the restart could not be told from a failed save.
    ASSERT_TRUE(dd->CheckIfBooksLoadedAndSavedToDevice());

    Restart();
    SystemInfo::SetLanguageOverride(c.language);
    // Cleared before the app starts again, so that the counts below cover the second run alone,
    // including its start-up refresh.
    content->ResetRequestCounts();
    OpenList(Settings());
    // Unlike a fresh install, a device with a saved catalogue refreshes at start, so the
    // downloader has to be busy at this point.
    EXPECT_FALSE(dd->IsReady()) << "the start-up refresh runs";
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    EXPECT_EQ(content->RequestCount("booksData.json"), 2u); // the probe and the download
    LoadList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Beta", "PullDownToLoadMore"}))
        << "the preloaded books came back";
    EXPECT_NE(Card("Alpha")->GetComponent<Book>()->bookIcon->texture, nullptr);
    EXPECT_TRUE(OpenBoxes().empty());
    // Adding up both icons of a book makes the check independent of the language: neither file may
    // be requested again after the restart.
    for (const char* prefix : {"a_", "b_"})
        EXPECT_EQ(content->RequestCount(std::string(prefix) + c.ruIcon) +
                      content->RequestCount(std::string(prefix) + c.jpIcon),
                  0u);
}

// Each case mixes the two formats, once with the PNG as the Russian icon and once as the Japanese
// one, so a saved icon must be recognised in either format.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestartTest,
    ::testing::Values(RestartCase{"RussianIconIsPng", eSystemLanguage::English, "ru.png", "jp.jpg"},
                      RestartCase{"OnlyEverJapanese", eSystemLanguage::Japanese, "ru.jpg", "jp.png"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(BookListTest, TheListSaysWhetherItIsBeingDragged) {
    OpenList(Settings());
    LoadList();
    ASSERT_TRUE(RunUntil([&] { return !Names().empty(); }));
    MyScrollView& list = List();
    EXPECT_FALSE(list.Dragging());
    const Vec2 c = h.CenterOf(ListNode());
    h.MouseMove(c);
    h.MouseDown(c);
    h.Step();
    EXPECT_FALSE(list.Dragging()); // a press alone is no drag
    // Ten moves of 30 units end 300 above the start, which is where the button is released below.
    for (int i = 1; i <= 10; ++i) {
        h.MouseMove({c.x, c.y + 30.0f * static_cast<float>(i)}); // upwards: a scroll, not a pull
        h.Step();
    }
    EXPECT_TRUE(list.Dragging());
    // The list offers two ways to ask about dragging. Both are checked during the drag and after
    // it, so they have to agree.
    EXPECT_TRUE(list.IsDragging());
    h.MouseUp({c.x, c.y + 300});
    h.Step();
    EXPECT_FALSE(list.Dragging());
    EXPECT_FALSE(list.IsDragging());
    EXPECT_FALSE(Refresh().IsRefreshing());
}

TEST_F(BookListTest, LeavingTheListWhileIconsDownloadLetsTheDownloaderFinish) {
    content.Write("booksData.json", CatalogueJson({{"New One", content.Url("n1.jpg")}}));
    content.Write("n1.jpg", JpegIcon(24, 24, 1));
    // Keeps the icon request open for half a second, long enough to leave the screen before the
    // download ends.
    content->SetFault("n1.jpg", {.stall = std::chrono::milliseconds(500)});
    int events = 0;
    // The event is static and outlives the test, while the listener refers to a local counter. The
    // id is kept so that the listener can be removed at the end.
    const ListenerId id = DataDownloader::AllIconsFinishedDownloading.AddListener([&events] { ++events; });
    OpenList(Settings());
    LoadList();
    ASSERT_TRUE(RunUntil([&] { return !Names().empty(); }));
    PullListDown();
    MessageBox* box = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(box, nullptr);
    h.Click(box->buttonTwo->GetNode());
    ASSERT_TRUE(app->panel); // the icon download is under way
    h.Load("QRReaderScene");
    h.Step();
    EXPECT_EQ(Manager(), nullptr);
    EXPECT_FALSE(app->panel); // gone with its screen
    ASSERT_TRUE(RunUntil([&] { return events == 1; }));
    h.Step();
    EXPECT_TRUE(dd->IsReady());
    EXPECT_TRUE(Files::IsFile((h.DataFolder() / "n1.jpg").string()));
    // A width of 24 is that of the served icon, so the texture was decoded and given to the book's
    // record although no card was left to show it.
    EXPECT_EQ(dd->GetBooks()->books[0]->GetIconTexture()->Width(), 24);
    DataDownloader::AllIconsFinishedDownloading.RemoveListener(id);
}

// A catalogue of 300 books sharing 3 icon files: the list holds cards only
// for the books in view (plus a margin), makes them as they scroll in and
// drops them as they leave, and every card shows its file's one texture.
TEST_F(BookListTest, ALongListHoldsCardsOnlyForWhatIsInView) {
    std::vector<TestBook> books;
    for (int i = 0; i < 300; ++i) {
        // A name such as "Book 007" takes nine bytes with its terminator, so it fits. The padding
        // gives all names the same length.
        char id[16];
        std::snprintf(id, sizeof id, "Book %03d", i);
        // Every fifth book has no Japanese title.
        books.push_back({id, content.Url("icon" + std::to_string(i % 3) + ".jpg"), i % 5 ? "本" : ""});
    }
    const std::string catalogue = CatalogueJson(books);
    PutOnDevice("booksData.json", catalogue);
    content.Write("booksData.json", catalogue);
    // All three icons are on the device, so the start-up refresh can become ready without asking
    // anything.
    for (int k = 0; k < 3; ++k)
        PutOnDevice("icon" + std::to_string(k) + ".jpg", JpegIcon(24, 24, static_cast<unsigned>(k)));
    OpenList(Settings());
    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    LoadList();
    h.Step();
    // Checks that the hint is last and then drops it, so the sizes compared below count book cards
    // only.
    auto cards = [&] {
        std::vector<std::string> out = Names();
        EXPECT_EQ(out.back(), "PullDownToLoadMore");
        out.pop_back();
        return out;
    };
    const auto atTop = cards();
    EXPECT_GE(atTop.size(), 4u);
    EXPECT_LE(atTop.size(), 8u) << "cards for books far out of view";
    EXPECT_EQ(atTop.front(), "Book 000");
    const float rowHeight = scenes::kCardHeight + Manager()->spacing;
    // The height covers all 300 books although at most eight have cards, so the scroll range does
    // not depend on which cards exist.
    EXPECT_FLOAT_EQ(List().ContentHeight(),
                    Manager()->paddingTop + 300 * rowHeight + 170 + Manager()->paddingBottom);

    // Half way down: the cards there, and none from the top.
    List().SetScrollOffset(150 * rowHeight);
    h.Step(2);
    const auto middle = cards();
    EXPECT_LE(middle.size(), 8u);
    EXPECT_EQ(std::count(middle.begin(), middle.end(), "Book 000"), 0);
    EXPECT_EQ(std::count(middle.begin(), middle.end(), "Book 150"), 1) << ::testing::PrintToString(middle);
    Node* card = Card("Book 151");
    ASSERT_NE(card, nullptr);
    // Two ranges overlap when each begins before the other ends. The two checks below say this for
    // the card and the list, so a card that exists but is placed elsewhere fails.
    const Rect r = card->layoutRect;
    const Rect view = ListNode().layoutRect;
    EXPECT_GT(r.y + r.h, view.y);
    EXPECT_LT(r.y, view.y + view.h) << "the card of a book in view is in view";
    // One texture per icon file, shared by every card that shows it.
    EXPECT_EQ(Card("Book 150")->GetComponent<Book>()->bookIcon->texture.get(),
              Card("Book 153")->GetComponent<Book>()->bookIcon->texture.get());
    // Books 150 and 153 both use icon0, as their numbers divide by 3, while 151 uses icon1. This
    // check keeps a single texture shared by all books from passing.
    EXPECT_NE(Card("Book 150")->GetComponent<Book>()->bookIcon->texture.get(),
              Card("Book 151")->GetComponent<Book>()->bookIcon->texture.get());

    // In Japanese the books without a Japanese title take no room.
    loc->SelectLanguage(4);
    Manager()->SetupBooks();
    h.Step();
    // Every fifth book lacks a Japanese title, which makes 60 of the 300, so 240 rows are left in
    // the height.
    EXPECT_FLOAT_EQ(List().ContentHeight(),
                    Manager()->paddingTop + 240 * rowHeight + 170 + Manager()->paddingBottom);
    List().SetScrollOffset(0);
    h.Step(2);
    // Book 000 is one of the untitled books: its card is still made when the top comes into view,
    // but stays hidden.
    ASSERT_NE(Card("Book 000"), nullptr);
    EXPECT_FALSE(Card("Book 000")->ActiveSelf());
    ASSERT_NE(Card("Book 001"), nullptr);
    EXPECT_TRUE(Card("Book 001")->ActiveSelf());
    // Book 001 stands directly below the top padding, where Book 000 would be, so the hidden card
    // leaves no gap.
    EXPECT_FLOAT_EQ(Card("Book 001")->rect.offsetMin.y, Manager()->paddingTop);
}

// The books that ship with the app name their icons on the content server the
// app is set to (the catalogue lists them there too), not on the default one.
TEST_F(BookListTest, ThePreloadedBooksIconsAreOnTheContentServerInUse) {
    content.Write("booksData.json", CatalogueJson({}));
    OpenList(Settings());
    LoadList();
    ASSERT_TRUE(Manager()->preloadedBooks);
    ASSERT_FALSE(Manager()->preloadedBooks->empty());
    for (const auto& book : *Manager()->preloadedBooks) {
        // Adds the book's id to any failure inside the loop, which would otherwise not say which
        // book it was.
        SCOPED_TRACE(book->BookID());
        // The four language fields are checked one by one, since a single one left on another
        // server would be seen only by readers of that language.
        for (const std::string* logo : {&book->logo.ru, &book->logo.uz, &book->logo.en, &book->logo.jp})
            EXPECT_TRUE(logo->starts_with(content.Url(""))) << *logo;
    }
}

// The list opens while the start-up refresh runs; the refresh brings a
// changed record (a video added, one taken out): when it ends, the card
// holds the new record, and choosing it makes that the open book. A pull
// that brings another change does the same.
TEST_F(BookListTest, TheCardsTakeTheRecordsOfARefreshThatEndsWhileTheListIsOpen) {
    auto catalogueWith = [this](std::vector<std::string> videos) {
        return CatalogueJson({{"Alpha", content.Url("a.jpg"), "アルファ", std::move(videos)},
                              {"Beta", content.Url("b.jpg"), "ベータ", {"b1.mp4"}}});
    };
    PutOnDevice("booksData.json", catalogueWith({"a1.mp4", "a2.mp4"}));
    PutOnDevice("a.jpg", JpegIcon(24, 24, 1));
    PutOnDevice("b.jpg", JpegIcon(24, 24, 2));
    content.Write("booksData.json", catalogueWith({"a1.mp4", "a3.mp4"}));
    content->SetFault("booksData.json", {.stall = std::chrono::milliseconds(600)});
    OpenList(Settings());
    LoadList();
    ASSERT_TRUE(RunUntil([&] { return Card("Alpha") != nullptr; }));
    ASSERT_FALSE(dd->IsReady()) << "the list must open while the refresh runs";
    auto videosOnCard = [&] { return Card("Alpha")->GetComponent<Book>()->BookInfo()->GetVideoURLs(); };
    EXPECT_EQ(videosOnCard(), (std::vector<std::string>{"a1.mp4", "a2.mp4"}));
    const TexturePtr icon = Card("Alpha")->GetComponent<Book>()->BookInfo()->GetIconTexture();
    ASSERT_NE(icon, nullptr);

    ASSERT_TRUE(RunUntil([&] { return dd->IsReady(); }));
    h.Step();
    EXPECT_EQ(videosOnCard(), (std::vector<std::string>{"a1.mp4", "a3.mp4"}));
    EXPECT_EQ(Card("Alpha")->GetComponent<Book>()->BookInfo(), dd->GetBooks()->books[0]);
    EXPECT_NE(Card("Alpha")->GetComponent<Book>()->BookInfo()->GetIconTexture(), nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "Beta", "PullDownToLoadMore"}));

    // A pull with another change.
    content->SetFault("booksData.json", {});
    content.Write("booksData.json", catalogueWith({"a4.mp4"}));
    PullListDown();
    ASSERT_TRUE(RunUntil([&] { return !Refresh().IsRefreshing(); }));
    h.Step();
    EXPECT_EQ(videosOnCard(), (std::vector<std::string>{"a4.mp4"}));
    EXPECT_TRUE(OpenBoxes().empty());

    h.Click(*Card("Alpha"));
    ASSERT_TRUE(RunUntil([&] { return AppManager::Instance()->CurrentBook != nullptr; }));
    EXPECT_EQ(AppManager::Instance()->CurrentBook->GetVideoURLs(), (std::vector<std::string>{"a4.mp4"}));
}
