#pragma once
// Small screens for behaviour tests: the first screen with the three
// app-wide singletons, and plain screens with an AppNavigationManager.

#include "app/AppManager.h"
#include "app/AppNavigationManager.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Runtime.h"
#include "engine/testing/Harness.h"
#include "localization/LocalizationManager.h"

inline void AddSingletonRoots() {
    auto& rt = engine::Runtime::Get();
    rt.CreateRoot("AppManager").AddComponent<AppManager>();
    rt.CreateRoot("LocalizationManager").AddComponent<LocalizationManager>();
    rt.CreateRoot("DataDownloader").AddComponent<DataDownloader>();
}

// "LanguageSelectionScreen" (0), "BookSelectionScene" (1), "QRReaderScene" (2),
// each with a "Canvas" and an AppNavigationManager of the given input type.
inline void AddAppScreens(engine::Harness& h, eInputType input = eInputType::Mouse) {
    auto nav = [input] {
        auto& rt = engine::Runtime::Get();
        rt.CreateRoot("Canvas");
        rt.CreateRoot("Navigation").AddComponent<AppNavigationManager>().inputType = input;
    };
    h.AddScreen("LanguageSelectionScreen", [nav] {
        AddSingletonRoots();
        nav();
    });
    h.AddScreen("BookSelectionScene", nav);
    h.AddScreen("QRReaderScene", nav);
}

inline AppNavigationManager* Nav() {
    auto* n = engine::Runtime::Get().FindNode("Navigation");
    return n ? n->GetComponent<AppNavigationManager>() : nullptr;
}
