#pragma once
// AppManager: the app-wide singleton created on the first screen. At its
// creation it caps the frame rate and asks for the camera permission; it
// holds the current book and hosts the message box and loading panels.

#include "catalogue/BookItem.h"
#include "engine/core/Component.h"
#include "engine/core/Template.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class MessageBox;
class LoadingPanel;
namespace engine {
class Node;
}

class AppManager : public engine::Component {
  public:
    static AppManager* Instance() { return s_instance.Get(); }

    // Set in the first screen's setup.
    engine::Template messageBoxTemplate;
    engine::Template loadingPanelTemplate;
    engine::Template loadingPanelWithProgressTemplate;

    // The book chosen on the book list: the catalogue record itself. Empty
    // until the first card is chosen; never cleared.
    BookItemPtr CurrentBook;
    // The books the book list shows, in its order (set by the list).
    std::vector<BookItemPtr> ListedBooks;
    // A code of CurrentBook to play as soon as the QR reader screen opens
    // (after the reader chose to open the book a scanned code belongs to).
    std::optional<std::string> PendingQRCode;

    using Action = std::function<void()>;
    // Shows a new box as the last child of "Canvas", above everything on it.
    // Texts are UI text keys but the appended one. The second button shows
    // only with both its action and its key; the size (whole megabytes)
    // follows the message when greater than 0. `messageArgs` fill the
    // translated message's "{0}", "{1}", ... (numbers in the text).
    void ShowMessageBox(const std::string& titleString, const std::string& messageString,
                        const std::optional<std::string>& messageString_error_AddOn,
                        Action actionOnButtonClick, const std::string& buttonString,
                        Action actionOnButtonTwoClick = nullptr,
                        const std::optional<std::string>& buttonTwoString = std::nullopt,
                        std::int32_t fileSize = 0, const std::vector<std::string>& messageArgs = {});
    // Closes the newest box if it is still open.
    void CloseMessageBox();
    // Closes `box`, which goes by itself rather than by the reader's hand,
    // and takes the press that was on its way to it (PressCatcher), so that
    // it does not land on what was beneath the box.
    void CloseMessageBoxSwallowingPress(MessageBox& box);
    // Both open a panel unless one is open already.
    void ShowLoadingPanel();
    void ShowLoadingPanelWithProgressBar(bool hideStopDownloadBtn);
    void SetLoadingFileName(const std::string& name, std::int32_t currentIndex, std::int32_t totalCount,
                            std::optional<std::int32_t> filesDone = std::nullopt);
    void UpdateLoadingPanel(float value);
    // Closes any open panel; with true it also refreshes the book detail
    // panel's download control, whether or not a panel was open.
    void CloseLoadingPanel(bool checkVideosDownloaded);
    // Refreshes the book detail panel's download control, when the current
    // screen has one.
    void CheckVideosDownloaded();

    engine::Ref<MessageBox> messageBox;
    engine::Ref<engine::Node> loadingPanel;
    engine::Ref<LoadingPanel> panel;

  private:
    void OnCreate() override;

    static inline engine::Ref<AppManager> s_instance;
};
