#pragma once
// BookInfoManager: fills the book detail panel of the QR reader screen for
// the current book (its card and one row per video), keeps each row up to
// date as downloads finish, and hides the download-all control once every
// video of the book is on the device. Its node is named "BookInfoManager".

#include "catalogue/BookItem.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Template.h"

#include <map>
#include <optional>
#include <string>

class Book;
class BookVideo;
class QRVideoManager;
namespace engine {
class Node;
}

class BookInfoManager : public engine::Component {
  public:
    // Set in the screen setup.
    engine::Ref<QRVideoManager> videoManager;
    engine::Ref<Book> book;
    engine::Ref<engine::Node> btnShadow;
    engine::Ref<engine::Node> btnImage;
    engine::Ref<engine::Node> bookVideoListContent;
    engine::Template bookVideoObjTemplate;

    void CheckIfAllVideosDownloaded();
    void HideDownloadButton();
    void OnVideoFinishedDownloading(const std::string& url);

    const std::map<std::string, engine::Ref<BookVideo>>& BookVideos() const { return *bookVideos; }

  private:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;
    // The card and one row per video of the current book.
    void FillPanel();
    void OnCatalogueUpdated();

    std::optional<std::map<std::string, engine::Ref<BookVideo>>> bookVideos;
    std::optional<engine::ListenerId> m_subscription;
    std::optional<engine::ListenerId> m_catalogueSubscription;
    bool m_started = false;
    BookItemPtr m_shownBook; // the record the panel shows
};
