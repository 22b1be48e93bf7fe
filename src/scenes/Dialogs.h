#pragma once
// Templates of the dialogs on the first screen's AppManager: the message
// box, the plain loading panel and the loading panel with a progress bar.

#include "engine/core/Template.h"

namespace scenes {

engine::Template MessageBoxTemplate();
engine::Template LoadingPanelTemplate();
engine::Template LoadingPanelWithProgressTemplate();

} // namespace scenes
