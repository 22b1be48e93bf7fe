#pragma once
// The screen setups: what an editor would hold for each screen.

#include "scenes/AppSettings.h"

namespace scenes {

void BuildLanguageSelectionScreen(const AppSettings& settings);
void BuildBookSelectionScene(const AppSettings& settings);
void BuildQRReaderScene(const AppSettings& settings);
void BuildQRTestScene(const AppSettings& settings);

} // namespace scenes
