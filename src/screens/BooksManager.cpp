#include "screens/BooksManager.h"

#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/PullToRefresh.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/UiSystem.h"
#include "localization/LocalizationManager.h"
#include "screens/Book.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

using engine::Log;

void BooksManager::OnStart() {
    StartTask(FillListOnceDownloaderExists());
}

engine::Task BooksManager::FillListOnceDownloaderExists() {
    localizationManager = LocalizationManager::Instance();
    downloaderManager = DataDownloader::Instance();
    if (refreshControl)
        m_refreshListener = refreshControl->onRefresh.AddListener([this] { RefreshItems(); });
    // The list shows what it has at once; it never waits for a refresh that
    // may be slow, may fail or may wait on a question (GetDownloadedBooksList
    // picks up what a running refresh brings).
    while (!downloaderManager) {
        co_await engine::NextFrame();
        downloaderManager = DataDownloader::Instance();
    }
    m_iconsListener =
        DataDownloader::AllIconsFinishedDownloading.AddListener([this] { OnIconsFinishedDownloading(); });
    myBooks.emplace();
    m_order.clear();
    m_index.clear();
    SetupPreloadedBooks();
}

void BooksManager::OnDestroy() {
    if (refreshControl)
        refreshControl->onRefresh.RemoveAllListeners();
    if (m_iconsListener)
        DataDownloader::AllIconsFinishedDownloading.RemoveListener(*m_iconsListener);
}

void BooksManager::AddBook(const BookItemPtr& book) {
    if (!myBooks->emplace(book->BookID(), book).second)
        return;
    m_index.emplace(book->BookID(), m_order.size());
    m_order.push_back(book);
}

void BooksManager::SetupPreloadedBooks() {
    if (downloaderManager && downloaderManager->CheckIfBooksLoadedAndSavedToDevice()) {
        StartTask(GetDownloadedBooksList());
        return;
    }
    if (!preloadedBooks || !preloadedBooksTextures ||
        preloadedBooks->size() != preloadedBooksTextures->size())
        return;
    for (std::size_t i = 0; i < preloadedBooks->size(); ++i) {
        const BookItemPtr& book = (*preloadedBooks)[i];
        if (auto* loc = LocalizationManager::Instance())
            loc->AddLocalizedBooksData(book->BookID(), "book_title", book->name, "book_subtitle",
                                       book->subname, "book_description", book->description, "book_icon",
                                       book->logo, LocalizationManager::eBookTextSource::Shipped);
        book->SetBookIcon((*preloadedBooksTextures)[i]);
        AddBook(book);
    }
    SetupBooks();
}

engine::Task BooksManager::GetDownloadedBooksList() {
    if (!downloaderManager)
        co_return;
    // At once: the catalogue the downloader holds (or the copy on the device,
    // when a refresh has not read one yet) with the icons the device has.
    if (!downloaderManager->GetBooks())
        co_await downloaderManager->ReadBooksDataFromDevice(); // runs on this controller
    if (!downloaderManager)
        co_return;
    co_await downloaderManager->LoadBookIconsFromDevice(); // runs on this controller
    if (!downloaderManager)
        co_return;
    ShowDownloadedBooks();
    if (downloaderManager->IsReady()) {
        co_await downloaderManager->DownloadAndSetBookIcons(); // runs on this controller
    } else {
        // A refresh is under way and asks about missing icons itself; what
        // it brings is added when it ends.
        while (downloaderManager && !downloaderManager->IsReady())
            co_await engine::NextFrame();
    }
    ShowDownloadedBooks();
}

void BooksManager::ShowDownloadedBooks(bool addNewBooks) {
    if (!downloaderManager)
        return;
    auto data = downloaderManager->GetBooks();
    if (!data || data->books.empty())
        return;
    if (!myBooks)
        myBooks.emplace();
    std::unordered_set<std::string_view> taken; // a repeated BookID keeps its first record
    for (const auto& book : data->books) {
        if (!taken.insert(book->BookID()).second)
            continue;
        // A book already shown takes the catalogue's record (its videos may
        // have changed), keeping the icon it shows until the new record has one.
        if (auto it = myBooks->find(book->BookID()); it != myBooks->end()) {
            if (it->second == book)
                continue;
            if (!book->GetIconTexture() && it->second->GetIconTexture())
                book->SetBookIcon(it->second->GetIconTexture());
            it->second = book;
            if (auto at = m_index.find(book->BookID()); at != m_index.end())
                m_order[at->second] = book;
            continue;
        }
        if (addNewBooks)
            AddBook(book);
    }
    SetupBooks();
}

void BooksManager::SetupBooks() {
    if (!bookTemplate.IsSet() || !booksContainer)
        return;
    engine::Node& container = *booksContainer;
    for (auto& child : container.Children())
        if (child->Name() == "PullDownToLoadMore" && !child->IsDestroyPending())
            RetireNode(*child); // the new hint below is the list's only one and its last child
    // The rows: every book in insertion order; a hidden book takes no room.
    m_rows.resize(m_order.size());
    if (m_rowHeight <= 0.0f && !m_order.empty()) {
        // The card's height, from a card the list needs anyway.
        engine::Node& card = MakeCard(*m_order.front());
        m_rowHeight = card.rect.offsetMax.y - card.rect.offsetMin.y;
    }
    float y = paddingTop;
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        m_rows[i].top = y;
        m_rows[i].shown = !IsJapaneseLanguageAndHasNoJapaneseText(*m_order[i]);
        if (m_rows[i].shown)
            y += m_rowHeight + spacing;
    }
    m_rowsBottom = y;
    m_firstRow = m_endRow = 0;
    PlaceCards(true);
    PlaceHint();
    // The QR reader offers to open a listed book whose code was scanned.
    if (auto* app = AppManager::Instance())
        app->ListedBooks = m_order;
    const auto shown = std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.shown; });
    Log::Info("Books shown in the list: " + std::to_string(shown));
}

void BooksManager::OnUpdate() {
    // Cards follow the scrolling: those coming into view (plus a margin)
    // are made, those gone out of it are dropped.
    if (!booksContainer || m_rows.empty())
        return;
    const auto [first, end] = RowsInView();
    if (first != m_firstRow || end != m_endRow)
        PlaceCards(false);
}

std::pair<std::size_t, std::size_t> BooksManager::RowsInView() const {
    float offset = 0.0f;
    float viewport = 0.0f;
    if (auto* list = ScrollListOf()) {
        offset = list->ScrollOffset();
        viewport = list->ViewportHeight();
    }
    if (viewport <= 0.0f) // not laid out yet: the whole screen's height
        viewport = engine::Runtime::Get().Ui().CanvasRect().h;
    const float margin = viewport * 0.5f;
    const float top = offset - margin;
    const float bottom = offset + viewport + margin;
    // Rows are sorted by their top; a row is in view when it reaches into [top, bottom].
    auto firstIt = std::lower_bound(m_rows.begin(), m_rows.end(), top - m_rowHeight,
                                    [](const Row& r, float y) { return r.top < y; });
    auto endIt =
        std::upper_bound(firstIt, m_rows.end(), bottom, [](float y, const Row& r) { return y < r.top; });
    return {static_cast<std::size_t>(firstIt - m_rows.begin()),
            static_cast<std::size_t>(endIt - m_rows.begin())};
}

void BooksManager::PlaceCards(bool setUpAgain) {
    const auto [first, end] = RowsInView();
    // Cards out of view go, and hold on to nothing.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        auto index = m_index.find(it->first);
        const bool keep =
            it->second && index != m_index.end() && index->second >= first && index->second < end;
        if (keep) {
            ++it;
            continue;
        }
        if (engine::Node* card = it->second.Get())
            RetireNode(*card);
        it = m_cards.erase(it);
    }
    bool appended = false;
    for (std::size_t i = first; i < end; ++i) {
        const BookItemPtr& book = m_order[i];
        engine::Node* card = nullptr;
        bool made = false;
        if (auto it = m_cards.find(book->BookID()); it != m_cards.end() && it->second) {
            card = it->second.Get();
        } else {
            card = &MakeCard(*book);
            made = appended = true;
        }
        if (made || setUpAgain)
            if (auto* b = card->GetComponent<Book>())
                b->SetupBook(book);
        card->SetActive(m_rows[i].shown);
        const float h = card->rect.offsetMax.y - card->rect.offsetMin.y;
        card->rect.anchorMin.y = 0.0f;
        card->rect.anchorMax.y = 0.0f;
        card->rect.offsetMin.y = m_rows[i].top;
        card->rect.offsetMax.y = m_rows[i].top + h;
    }
    m_firstRow = first;
    m_endRow = end;
    // New cards come after the hint: it moves back to the end.
    if (appended && m_hint)
        PlaceHint();
}

engine::Node& BooksManager::MakeCard(const BookItem& book) {
    engine::Node& card = bookTemplate.Instantiate(*booksContainer);
    card.SetName(book.BookID());
    m_cards[book.BookID()] = engine::Ref<engine::Node>(&card);
    return card;
}

void BooksManager::PlaceHint() {
    if (engine::Node* old = m_hint.Get())
        RetireNode(*old);
    m_hint = {};
    if (pullDownToLoadMore.IsSet()) {
        engine::Node& hint = pullDownToLoadMore.Instantiate(*booksContainer);
        hint.SetName("PullDownToLoadMore");
        const float h = hint.rect.offsetMax.y - hint.rect.offsetMin.y;
        const float top = m_rows.empty() || m_rowsBottom <= paddingTop ? paddingTop : m_rowsBottom;
        hint.rect.anchorMin.y = 0.0f;
        hint.rect.anchorMax.y = 0.0f;
        hint.rect.offsetMin.y = top;
        hint.rect.offsetMax.y = top + h;
        m_hint = engine::Ref<engine::Node>(&hint);
        if (auto* list = ScrollListOf())
            list->contentHeight = top + h + paddingBottom;
    } else if (auto* list = ScrollListOf()) {
        list->contentHeight = m_rowsBottom + paddingBottom;
    }
}

void BooksManager::RetireNode(engine::Node& node) {
    // Leaves the list now, not at the end of the frame: nothing finds it and
    // it takes no room any more.
    node.SetName(node.Name() + " (old)");
    node.SetActive(false);
    node.Destroy();
}

engine::ScrollList* BooksManager::ScrollListOf() const {
    if (bookList)
        return bookList.Get();
    engine::Node* parent = booksContainer ? booksContainer->Parent() : nullptr;
    return parent ? parent->GetComponent<engine::ScrollList>() : nullptr;
}

bool BooksManager::IsJapaneseLanguageAndHasNoJapaneseText(const BookItem& book) const {
    return localizationManager && localizationManager->CurrentLanguage() == Language::Japanese &&
           localizationManager->GetLocalizedBookData(book.BookID(), "book_title").empty();
}

void BooksManager::RefreshItems() {
    StartTask(DownloadMoreBooks());
}

engine::Task BooksManager::DownloadMoreBooks() {
    Log::Info("Starting json download ");
    if (downloaderManager) {
        engine::Ref<engine::PullToRefresh> control = refreshControl;
        engine::Ref<BooksManager> self(this);
        const std::uint64_t downloadsBefore = downloaderManager->CatalogueDownloads();
        // Named before it is awaited (see engine/core/Task.h, "g++ 12").
        auto download =
            downloaderManager->DownloadBooksData(false, true, [control, self, downloadsBefore](bool) {
                if (control)
                    control->EndRefreshing();
                if (self && self->downloaderManager &&
                    self->downloaderManager->CatalogueDownloads() > downloadsBefore &&
                    self->ShowsTheWholeCatalogue())
                    self->StartTask(self->ShowUpToDateNote());
            });
        co_await std::move(download);
        // The books shown take the pull's records, whether or not icons came
        // with it (new books come with their icons).
        if (downloaderManager)
            ShowDownloadedBooks(false);
    }
    Log::Info("Ended json download ");
}

void BooksManager::OnIconsFinishedDownloading() {
    Log::Info("GetDownloadedBooksList()");
    // The icon step that raised the event has just set the icons it could
    // get; running another one here would ask about a failed icon again at
    // once. The next pull tries the missing ones.
    ShowDownloadedBooks();
}

bool BooksManager::ShowsTheWholeCatalogue() const {
    auto data = downloaderManager ? downloaderManager->GetBooks() : nullptr;
    if (!data || !myBooks)
        return false;
    for (const auto& book : data->books)
        if (!myBooks->contains(book->BookID()))
            return false;
    return true;
}

engine::Task BooksManager::ShowUpToDateNote() {
    if (!upToDateNote)
        co_return;
    Log::Info("The book list is up to date");
    upToDateNote->SetActive(true);
    co_await engine::WaitForSeconds(2.5);
    if (upToDateNote)
        upToDateNote->SetActive(false);
}
