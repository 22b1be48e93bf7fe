#pragma once
// BooksManager: the controller of the book list. It shows the preloaded
// books, or the downloaded catalogue once it and all its icons are on the
// device; in Japanese it hides books without a Japanese title; a pull on
// the list downloads the catalogue again; books whose icons were newly
// downloaded are appended when AllIconsFinishedDownloading arrives. The
// hint "PullDownToLoadMore" always closes the list.
//
// The list holds a card only for the books in view (plus half a screen above
// and below); cards are made as they scroll into view and dropped when they
// leave it, so a catalogue of any size costs what is on screen. The rows are
// laid out here (their spacing and paddings are the fields below) and the
// scroll list's content height set to all of them.
// A pull that fetched the catalogue and found nothing new shows the
// "Up to date" note a moment.

#include "catalogue/BookItem.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Template.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class LocalizationManager;
class DataDownloader;
namespace engine {
class Node;
class PullToRefresh;
class ScrollList;
} // namespace engine

class BooksManager : public engine::Component {
  public:
    // Set in the screen setup.
    engine::Template pullDownToLoadMore;
    engine::Template bookTemplate;
    engine::Ref<engine::Node> booksContainer;
    engine::Ref<engine::PullToRefresh> refreshControl;
    std::optional<std::vector<BookItemPtr>> preloadedBooks;
    std::optional<std::vector<engine::TexturePtr>> preloadedBooksTextures;
    // The list the container scrolls in (its parent's when not set), and the
    // rows' layout in reference pixels.
    engine::Ref<engine::ScrollList> bookList;
    float spacing = 8.0f;
    float paddingTop = 24.0f;
    float paddingBottom = 40.0f;
    // Shown for a moment after a pull that found nothing new (optional).
    engine::Ref<engine::Node> upToDateNote;

    void SetupPreloadedBooks();
    engine::Task GetDownloadedBooksList();
    void SetupBooks();
    bool IsJapaneseLanguageAndHasNoJapaneseText(const BookItem& book) const;
    void RefreshItems();
    engine::Task DownloadMoreBooks();
    void OnIconsFinishedDownloading();

    // The shown books in insertion order.
    const std::vector<BookItemPtr>& MyBooks() const { return m_order; }

  private:
    struct Row {
        float top = 0.0f; // in the content, reference pixels
        bool shown = true;
    };

    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;
    // Takes the singletons and listens for a pull, waits for the downloader,
    // then fills the list (the first-frame task).
    engine::Task FillListOnceDownloaderExists();
    void AddBook(const BookItemPtr& book);
    // The rows [first, end) that reach into the view plus its margin.
    std::pair<std::size_t, std::size_t> RowsInView() const;
    // Makes the cards of the rows in view and drops the others; with
    // `setUpAgain` every card in view is set up again.
    void PlaceCards(bool setUpAgain);
    engine::Node& MakeCard(const BookItem& book);
    void PlaceHint();
    void RetireNode(engine::Node& node);
    engine::ScrollList* ScrollListOf() const;
    // Gives the books shown the downloaded catalogue's records, adds its
    // books not shown yet (with `addNewBooks`) and sets up the cards.
    void ShowDownloadedBooks(bool addNewBooks = true);
    // Every book of the downloaded catalogue is on the list already.
    bool ShowsTheWholeCatalogue() const;
    engine::Task ShowUpToDateNote();

    engine::Ref<LocalizationManager> localizationManager;
    engine::Ref<DataDownloader> downloaderManager;
    std::optional<std::unordered_map<std::string, BookItemPtr>> myBooks;
    std::vector<BookItemPtr> m_order;                     // myBooks' insertion order
    std::unordered_map<std::string, std::size_t> m_index; // BookID -> place in m_order
    std::vector<Row> m_rows;                              // one per m_order entry
    float m_rowHeight = 0.0f;
    float m_rowsBottom = 0.0f;
    std::size_t m_firstRow = 0, m_endRow = 0;                           // the rows that have cards
    std::unordered_map<std::string, engine::Ref<engine::Node>> m_cards; // BookID -> its card
    engine::Ref<engine::Node> m_hint;
    std::optional<engine::ListenerId> m_iconsListener;
    std::optional<engine::ListenerId> m_refreshListener;
};
