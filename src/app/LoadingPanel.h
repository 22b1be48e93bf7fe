#pragma once
// LoadingPanel: the controller of the loading panel with a progress bar: a
// file line, the bar, the percentage and a stop-download button.

#include "engine/core/Component.h"

#include <cstdint>
#include <optional>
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

    // "Downloading (2/5): Video 3" in the reader's language: the video named
    // as its row of the open book names it; a file that is no video of the
    // open book (a cover) without a name.
    // filesDone: how many files of the batch are done, for a counter that
    // does not count from 1 (the covers'); a video batch's is its index - 1.
    void SetLoadingFileText(const std::string& name, std::int32_t currentIndex, std::int32_t totalCount,
                            std::optional<std::int32_t> filesDone = std::nullopt);
    // The bar shows nine tenths of `val` (clamped to 0..1); the text the
    // whole percentage, truncated: 0.999 shows 99%, 1.5 shows 150%. While
    // the line counts a batch of videos ("(2/8)"), `val` is the current
    // file's share and both show the batch's: 1 file done and half of the
    // second of 8 shows 18%.
    void UpdateLoadingBar(float val);
    void HideStopDownloadButton();

  private:
    void OnStart() override;
    struct Batch {
        int done = 0; // files before the current one
        int count = 0;
    };
    std::optional<Batch> m_batch;
};
