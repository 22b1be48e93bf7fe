#include "screens/BooksManager.h"

#include "catalogue/DataDownloader.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/ui/PullToRefresh.h"
#include "localization/LocalizationManager.h"
#include "screens/Book.h"

using engine::Log;

void BooksManager::OnStart() { StartTask(FirstFrame()); }

engine::Task BooksManager::FirstFrame() {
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
    m_iconsListener = DataDownloader::AllIconsFinishedDownloading.AddListener([this] { OnIconsFinishedDownloading(); });
    myBooks.emplace();
    m_order.clear();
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
    m_order.push_back(book);
}

void BooksManager::SetupPreloadedBooks() {
    if (downloaderManager && downloaderManager->CheckIfBooksLoadedAndSavedToDevice()) {
        StartTask(GetDownloadedBooksList());
        return;
    }
    if (!preloadedBooks || !preloadedBooksTextures || preloadedBooks->size() != preloadedBooksTextures->size())
        return;
    for (std::size_t i = 0; i < preloadedBooks->size(); ++i) {
        const BookItemPtr& book = (*preloadedBooks)[i];
        if (auto* loc = LocalizationManager::Instance())
            loc->AddLocalizedBooksData(book->BookID(), "book_title", book->name, "book_subtitle", book->subname,
                                       "book_description", book->description, "book_icon", book->logo);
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
        downloaderManager->LoadBooksDataFromDevice();
    downloaderManager->LoadBookIconsFromDevice();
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

void BooksManager::ShowDownloadedBooks() {
    if (!downloaderManager)
        return;
    auto data = downloaderManager->GetBooks();
    if (!data || data->books.empty())
        return;
    if (!myBooks)
        myBooks.emplace();
    for (const auto& book : data->books) {
        // A book already shown keeps its record; one shown without its icon
        // takes the icon a later icon step got for it.
        if (auto it = myBooks->find(book->BookID()); it != myBooks->end()) {
            if (!it->second->GetIconTexture() && book->GetIconTexture())
                it->second->SetBookIcon(book->GetIconTexture());
            continue;
        }
        AddBook(book);
    }
    SetupBooks();
}

void BooksManager::SetupBooks() {
    if (!bookTemplate.IsSet() || !booksContainer)
        return;
    engine::Node& container = *booksContainer;
    for (auto& child : container.Children())
        if (child->Name() == "PullDownToLoadMore" && !child->IsDestroyPending()) {
            // Leaves the list now, not at the end of the frame, so that the
            // new hint below is the list's only one and its last child.
            child->SetName("PullDownToLoadMore (old)");
            child->SetActive(false);
            child->Destroy();
            break;
        }
    for (const BookItemPtr& book : m_order) {
        engine::Node* card = nullptr;
        for (auto& child : container.Children())
            if (child->Name() == book->BookID() && !child->IsDestroyPending())
                card = child.get();
        if (!card) {
            card = &bookTemplate.Instantiate(container);
            card->SetName(book->BookID());
        }
        if (auto* b = card->GetComponent<Book>())
            b->SetupBook(book);
        card->SetActive(true);
        if (IsJapaneseLanguageAndHasNoJapaneseText(*book))
            card->SetActive(false);
    }
    if (pullDownToLoadMore.IsSet())
        pullDownToLoadMore.Instantiate(container).SetName("PullDownToLoadMore");
}

bool BooksManager::IsJapaneseLanguageAndHasNoJapaneseText(const BookItem& book) const {
    return localizationManager && localizationManager->CurrentLanguage() == Language::Japanese &&
           localizationManager->GetLocalizedBookData(book.BookID(), "book_title").empty();
}

void BooksManager::RefreshItems() { StartTask(DownloadMoreBooks()); }

engine::Task BooksManager::DownloadMoreBooks() {
    Log::Info("Starting json download ");
    if (downloaderManager) {
        engine::Ref<engine::PullToRefresh> control = refreshControl;
        // Named before it is awaited: g++ 12 destroys a capturing lambda
        // written inside a co_await expression twice.
        auto download = downloaderManager->DownloadBooksData(false, true, [control](bool) {
            if (control)
                control->EndRefreshing();
        });
        co_await std::move(download);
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
