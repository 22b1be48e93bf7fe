#pragma once
// LoadingPanel: the controller of the loading panel with a progress bar: a
// file line, the bar, the percentage and a stop-download button.

#include "engine/core/Component.h"

#include <cstdint>
#include <string>

namespace engine {
class Text;
class Slider;
class Button;
class Node;
} // namespace engine

class LoadingPanel : public engine::Component {
public:
    // Set on the template.
    engine::Ref<engine::Text> progressText;
    engine::Ref<engine::Text> loadingText;
    engine::Ref<engine::Slider> slider;
    engine::Ref<engine::Button> cancelBtn;
    engine::Ref<engine::Node> btn;

    // "Loading (2/5) : name"; the words are not translated.
    void SetLoadingFileText(const std::string& name, std::int32_t currentIndex, std::int32_t totalCount);
    // The bar shows nine tenths of `val` (clamped to 0..1); the text the
    // whole percentage, truncated: 0.999 shows 99%, 1.5 shows 150%.
    void UpdateLoadingBar(float val);
    void HideStopDownloadButton();

private:
    void OnStart() override;
};
