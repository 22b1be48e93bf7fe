/*
 * Puts message boxes and loading panels, made from templates, under the current screen's "Canvas"
 * node and keeps Refs to them so that later calls can update or close them. A new box replaces the
 * remembered one, while a loading panel is refused as long as another is remembered. The plain
 * panel fills loadingPanel alone; the progress panel fills panel too, through which file names and
 * bar values reach its LoadingPanel. CloseLoadingPanel empties both Refs, which makes room for the
 * next panel.
 */
#include "app/AppManager.h"

#include "app/AppSingleton.h"
#include "app/LoadingPanel.h"
#include "app/MessageBox.h"
#include "app/PressCatcher.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/sys/Permissions.h"
#include "screens/BookInfoManager.h"

void AppManager::OnCreate() {
    ClaimAppSingleton(s_instance, *this);
    engine::Time::SetTargetFrameRate(60);
    engine::Permissions::RequestUserPermission(engine::kCameraPermission);
}

void AppManager::ShowMessageBox(const std::string& titleString, const std::string& messageString,
                                const std::optional<std::string>& messageString_error_AddOn,
                                Action actionOnButtonClick, const std::string& buttonString,
                                Action actionOnButtonTwoClick,
                                const std::optional<std::string>& buttonTwoString, std::int32_t fileSize,
                                const std::vector<std::string>& messageArgs) {
    engine::Node* canvas = engine::Screens::Find("Canvas");
    if (!canvas || !messageBoxTemplate.IsSet()) {
        engine::Log::Error("Cannot show a message box: no \"Canvas\" on this screen or no template set");
        return;
    }
    engine::Node& node = messageBoxTemplate.Instantiate(*canvas);
    auto* box = node.GetComponent<MessageBox>();
    if (!box) {
        engine::Log::Error("The message box template carries no MessageBox");
        return;
    }
    // Boxes can stack: an older open box stays on the canvas, but CloseMessageBox reaches only the
    // one stored here last.
    messageBox = box;
    box->SetMessage(titleString, messageString, messageString_error_AddOn, buttonString, buttonTwoString,
                    std::move(actionOnButtonClick), std::move(actionOnButtonTwoClick), fileSize, messageArgs);
}

void AppManager::CloseMessageBox() {
    if (messageBox)
        messageBox->CloseMessageBox();
}

// The box given need not be the one in messageBox, so an older box of a stack can be closed this
// way.
void AppManager::CloseMessageBoxSwallowingPress(MessageBox& box) {
    box.CloseMessageBox();
    if (engine::Node* canvas = engine::Screens::Find("Canvas"))
        PressCatcher::Create(*canvas);
}

void AppManager::ShowLoadingPanel() {
    // Either kind of panel sets loadingPanel, so an open progress panel also stops a plain one,
    // and the reverse.
    if (loadingPanel || !loadingPanelTemplate.IsSet())
        return;
    if (engine::Node* canvas = engine::Screens::Find("Canvas"))
        loadingPanel = &loadingPanelTemplate.Instantiate(*canvas);
}

void AppManager::ShowLoadingPanelWithProgressBar(bool hideStopDownloadBtn) {
    if (loadingPanel || !loadingPanelWithProgressTemplate.IsSet())
        return;
    engine::Node* canvas = engine::Screens::Find("Canvas");
    if (!canvas)
        return;
    engine::Node& node = loadingPanelWithProgressTemplate.Instantiate(*canvas);
    loadingPanel = &node;
    // Stays empty if the template has no LoadingPanel; the panel still shows, but name and
    // progress updates then do nothing.
    panel = node.GetComponent<LoadingPanel>();
    if (hideStopDownloadBtn && panel)
        panel->HideStopDownloadButton();
}

void AppManager::SetLoadingFileName(const std::string& name, std::int32_t currentIndex,
                                    std::int32_t totalCount, std::optional<std::int32_t> filesDone) {
    if (panel)
        panel->SetLoadingFileText(name, currentIndex, totalCount, filesDone);
}

void AppManager::UpdateLoadingPanel(float value) {
    if (panel)
        panel->UpdateLoadingBar(value);
}

void AppManager::CloseLoadingPanel(bool checkVideosDownloaded) {
    if (loadingPanel) {
        loadingPanel->Destroy();
        // Emptied at once, so a new panel can open right after this call in the same frame.
        loadingPanel.Reset();
    }
    if (panel) {
        panel->Destroy();
        panel.Reset();
    }
    if (checkVideosDownloaded)
        CheckVideosDownloaded();
}

void AppManager::CheckVideosDownloaded() {
    if (engine::Node* n = engine::Screens::Find("BookInfoManager"))
        if (auto* info = n->GetComponent<BookInfoManager>())
            info->CheckIfAllVideosDownloaded();
}
