#pragma once
// The app's three screens for behaviour tests, in their build order:
// "LanguageSelectionScreen" (0) with the app-wide singletons,
// "BookSelectionScene" (1) and "QRReaderScene" (2). Each is a stand-in (a
// "Canvas" and an AppNavigationManager of the given input type) unless the
// options ask for the app's own; the real dialog templates and the content
// addresses are set on the singletons before their creation runs.
//
//   Harness h;
//   AddScreens(h, {.dialogs = true, .content = ContentAddresses{...}, .realBookList = true});
//   h.Load("LanguageSelectionScreen");

#include "app/AppManager.h"
#include "app/AppNavigationManager.h"
#include "app/LoadingPanel.h"
#include "app/MessageBox.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"
#include "scenes/AppSettings.h"
#include "scenes/Dialogs.h"
#include "scenes/Screens.h"
#include "screens/BooksManager.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Where the DataDownloader finds its content.
struct ContentAddresses {
    std::string downloadURL;     // the catalogue
    std::string urlVideoWebPath; // icons and videos, ending in "/"
    std::string publicProbeURL;  // the public site of the probe's first stage
};

struct ScreenOptions {
    eInputType input = eInputType::Mouse;
    // The AppManager gets the app's message box and loading panel templates.
    bool dialogs = false;
    // Set on the DataDownloader (and the real screens); otherwise it keeps its own.
    std::optional<ContentAddresses> content;
    // The app's own book list (scenes::BuildBookSelectionScene); `adjustBookList`
    // may change its BooksManager before its creation (e.g. its preloaded books).
    bool realBookList = false;
    std::function<void(BooksManager&)> adjustBookList;
    // The app's own QR reader screen (scenes::BuildQRReaderScene) with this camera.
    bool realQrReader = false;
    std::string cameraSource = "none";
};

namespace testscreens {

inline scenes::AppSettings AppSettingsOf(const ScreenOptions& o) {
    scenes::AppSettings s;
    if (o.content) {
        s.downloadURL = o.content->downloadURL;
        s.urlVideoWebPath = o.content->urlVideoWebPath;
        s.publicProbeURL = o.content->publicProbeURL;
    }
    s.cameraSource = o.cameraSource;
    s.inputType = o.input;
    return s;
}

inline void AddStandIn(eInputType input) {
    auto& rt = engine::Runtime::Get();
    rt.CreateRoot("Canvas");
    rt.CreateRoot("Navigation").AddComponent<AppNavigationManager>().inputType = input;
}

} // namespace testscreens

inline void AddScreens(engine::Harness& h, ScreenOptions o = {}) {
    h.AddScreen("LanguageSelectionScreen", [o] {
        auto& rt = engine::Runtime::Get();
        auto& app = rt.CreateRoot("AppManager").AddComponent<AppManager>();
        if (o.dialogs) {
            app.messageBoxTemplate = scenes::MessageBoxTemplate();
            app.loadingPanelTemplate = scenes::LoadingPanelTemplate();
            app.loadingPanelWithProgressTemplate = scenes::LoadingPanelWithProgressTemplate();
        }
        rt.CreateRoot("LocalizationManager").AddComponent<LocalizationManager>();
        auto& downloader = rt.CreateRoot("DataDownloader").AddComponent<DataDownloader>();
        if (o.content) {
            downloader.downloadURL = o.content->downloadURL;
            downloader.urlVideoWebPath = o.content->urlVideoWebPath;
            downloader.publicProbeURL = o.content->publicProbeURL;
        }
        testscreens::AddStandIn(o.input);
    });
    h.AddScreen("BookSelectionScene", [o] {
        if (!o.realBookList)
            return testscreens::AddStandIn(o.input);
        scenes::BuildBookSelectionScene(testscreens::AppSettingsOf(o));
        if (o.adjustBookList)
            if (auto* node = engine::Runtime::Get().FindNode("BooksManager"))
                o.adjustBookList(*node->GetComponent<BooksManager>());
    });
    h.AddScreen("QRReaderScene", [o] {
        if (!o.realQrReader)
            return testscreens::AddStandIn(o.input);
        scenes::BuildQRReaderScene(testscreens::AppSettingsOf(o));
    });
}

inline AppNavigationManager* Nav() {
    auto* n = engine::Runtime::Get().FindNode("Navigation");
    return n ? n->GetComponent<AppNavigationManager>() : nullptr;
}

// The message box nodes under "Canvas", oldest first.
inline std::vector<engine::Node*> OpenBoxes() {
    std::vector<engine::Node*> out;
    if (auto* canvas = engine::Runtime::Get().FindNode("Canvas"))
        for (auto& ch : canvas->Children())
            if (ch->Name() == "MessageBox" && !ch->IsDestroyPending())
                out.push_back(ch.get());
    return out;
}

// The newest open message box, or null.
inline MessageBox* NewestBox() {
    auto boxes = OpenBoxes();
    return boxes.empty() ? nullptr : boxes.back()->GetComponent<MessageBox>();
}

// Whether a loading panel (plain or with progress) is up under "Canvas".
inline bool LoadingPanelOpen() {
    if (auto* canvas = engine::Runtime::Get().FindNode("Canvas"))
        for (auto& ch : canvas->Children())
            if ((ch->Name() == "LoadingPanel" || ch->Name() == "LoadingPanelWithProgress") &&
                !ch->IsDestroyPending())
                return true;
    return false;
}
