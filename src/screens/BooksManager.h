#pragma once
// BooksManager: the controller of the book list. It shows the preloaded
// books, or the downloaded catalogue once it and all its icons are on the
// device; in Japanese it hides books without a Japanese title; a pull on
// the list downloads the catalogue again; books whose icons were newly
// downloaded are appended when AllIconsFinishedDownloading arrives. The
// hint "PullDownToLoadMore" always closes the list.

#include "catalogue/BookItem.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Template.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class LocalizationManager;
class DataDownloader;
namespace engine {
class Node;
class PullToRefresh;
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
    void OnStart() override;
    void OnDestroy() override;
    engine::Task FirstFrame();
    void AddBook(const BookItemPtr& book);
    // Adds the downloaded catalogue's books not shown yet and sets up the cards.
    void ShowDownloadedBooks();

    engine::Ref<LocalizationManager> localizationManager;
    engine::Ref<DataDownloader> downloaderManager;
    std::optional<std::unordered_map<std::string, BookItemPtr>> myBooks;
    std::vector<BookItemPtr> m_order; // myBooks' insertion order
    std::optional<engine::ListenerId> m_iconsListener;
    std::optional<engine::ListenerId> m_refreshListener;
};
