#include "app/LoadingPanel.h"

#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"

#include <algorithm>

void LoadingPanel::OnStart() {
    if (cancelBtn)
        cancelBtn->onClick.AddListener([] {
            // Looked up at the press, not when the listener is added; without a downloader the
            // press does nothing.
            if (auto* dl = DataDownloader::Instance())
                dl->ShowMessageToCancelDownload();
        });
}

void LoadingPanel::SetLoadingFileText(const std::string& name, std::int32_t currentIndex,
                                      std::int32_t totalCount, std::optional<std::int32_t> filesDone) {
    if (!loadingText)
        return;
    auto* loc = LocalizationManager::Instance();
    const auto ui = [loc](const char* key) { return loc ? loc->GetLocalizedUIText(key) : std::string(key); };
    std::string line =
        ui("downloading_text") + " (" + std::to_string(currentIndex) + "/" + std::to_string(totalCount) + ")";
    // A video of the open book is named as its row names it; a file name
    // means nothing to the reader and is left out.
    m_batch.reset();
    if (auto* app = AppManager::Instance(); app && app->CurrentBook) {
        const auto videos = app->CurrentBook->GetVideoURLs();
        if (auto it = std::find(videos.begin(), videos.end(), name); it != videos.end()) {
            line += ": " + ui("video_text") + " " + std::to_string(it - videos.begin() + 1);
            // A batch of videos counts them from 1: the files before this one are done.
            if (totalCount > 1 && currentIndex >= 1 && currentIndex <= totalCount)
                m_batch = Batch{currentIndex - 1, totalCount};
        }
    }
    if (filesDone && totalCount > 1 && *filesDone >= 0 && *filesDone < totalCount)
        m_batch = Batch{*filesDone, totalCount};
    loadingText->SetText(line);
}

void LoadingPanel::UpdateLoadingBar(float val) {
    // One measure beside the counter: in a batch, the bar and the
    // percentage are the batch's, not the current file's.
    if (m_batch)
        val = (static_cast<float>(m_batch->done) + std::clamp(val, 0.0f, 1.0f)) /
              static_cast<float>(m_batch->count);
    if (slider)
        slider->SetValue(std::clamp(val * 0.9f, 0.0f, 1.0f));
    if (progressText)
        progressText->SetText(std::to_string(static_cast<std::int32_t>(val * 100.0f)) + "%");
}

void LoadingPanel::HideStopDownloadButton() {
    if (btn)
        btn->SetActive(false);
}
