#pragma once
// A first screen like the app's: the singletons with the real dialog
// templates, and a "Canvas".

#include "app/AppManager.h"
#include "scenes/Dialogs.h"
#include "support/AppScreens.h"

// The app-wide singletons of the first screen, as the app builds them: an
// AppManager with the real dialog templates, a LocalizationManager and a
// DataDownloader, whose fields the caller sets before their creation runs
// (they are created when the screen's build ends).
inline DataDownloader& AddSingletonsWithDialogs() {
    auto& rt = engine::Runtime::Get();
    auto& app = rt.CreateRoot("AppManager").AddComponent<AppManager>();
    app.messageBoxTemplate = scenes::MessageBoxTemplate();
    app.loadingPanelTemplate = scenes::LoadingPanelTemplate();
    app.loadingPanelWithProgressTemplate = scenes::LoadingPanelWithProgressTemplate();
    rt.CreateRoot("LocalizationManager").AddComponent<LocalizationManager>();
    return rt.CreateRoot("DataDownloader").AddComponent<DataDownloader>();
}

inline void AddDialogScreens(engine::Harness& h, eInputType input = eInputType::Mouse) {
    auto plain = [input] {
        auto& rt = engine::Runtime::Get();
        rt.CreateRoot("Canvas");
        rt.CreateRoot("Navigation").AddComponent<AppNavigationManager>().inputType = input;
    };
    h.AddScreen("LanguageSelectionScreen", [plain] {
        AddSingletonsWithDialogs();
        plain();
    });
    h.AddScreen("BookSelectionScene", plain);
    h.AddScreen("QRReaderScene", plain);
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
