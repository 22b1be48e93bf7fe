/*
 * Registers four screens by name, each with a callback that builds it from its own copy of the
 * settings, so later changes to the caller's settings have no effect.
 */
#include "scenes/Screens.h"

#include "engine/core/Runtime.h"

namespace scenes {

void RegisterScreens(const AppSettings& settings) {
    auto& rt = engine::Runtime::Get();
    rt.AddScreen({"LanguageSelectionScreen", [settings] { BuildLanguageSelectionScreen(settings); }});
    rt.AddScreen({"BookSelectionScene", [settings] { BuildBookSelectionScene(settings); }});
    rt.AddScreen({"QRReaderScene", [settings] { BuildQRReaderScene(settings); }});
    rt.AddScreen({"QRTestScene", [settings] { BuildQRTestScene(settings); }});
}

} // namespace scenes
