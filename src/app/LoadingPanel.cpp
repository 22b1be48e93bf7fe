#include "app/LoadingPanel.h"

#include "catalogue/DataDownloader.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

#include <algorithm>

void LoadingPanel::OnStart() {
    if (cancelBtn)
        cancelBtn->onClick.AddListener([] {
            if (auto* dl = DataDownloader::Instance())
                dl->ShowMessageToCancelDownload();
        });
}

void LoadingPanel::SetLoadingFileText(const std::string& name, std::int32_t currentIndex, std::int32_t totalCount) {
    if (loadingText)
        loadingText->SetText("Loading (" + std::to_string(currentIndex) + "/" + std::to_string(totalCount) +
                             ") : " + name);
}

void LoadingPanel::UpdateLoadingBar(float val) {
    if (slider)
        slider->SetValue(std::clamp(val * 0.9f, 0.0f, 1.0f));
    if (progressText)
        progressText->SetText(std::to_string(static_cast<std::int32_t>(val * 100.0f)) + "%");
}

void LoadingPanel::HideStopDownloadButton() {
    if (btn)
        btn->SetActive(false);
}
