#include "screens/BookVideo.h"

#include "catalogue/DataDownloader.h"
#include "engine/core/Node.h"
#include "engine/io/Files.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"
#include "player/QRVideoManager.h"

void BookVideo::SetupBookVideo(int videoNumber, const std::string& videoUrl, QRVideoManager* vidManager) {
    auto* loc = LocalizationManager::Instance();
    if (nameText)
        nameText->SetText((loc ? loc->GetLocalizedUIText("video_text") : std::string()) + " " +
                          std::to_string(videoNumber));
    url = videoUrl;
    const std::string devicePath = engine::Files::PathJoin(DataDownloader::GetPathBasedOnOS(), url);
    engine::Ref<QRVideoManager> manager(vidManager);
    if (playBtn)
        playBtn->onClick.AddListener([manager, devicePath] {
            if (manager)
                manager->StartPlayingVideo(devicePath);
        });
    if (btnText)
        btnText->SetText(loc ? loc->GetLocalizedUIText("download_text") : std::string());
    const std::string name = url;
    if (streamBtn)
        streamBtn->onClick.AddListener([manager, name] {
            if (manager)
                manager->OnQRCodeFound(name); // the device copy, else the stream
        });
    if (downloadBtn)
        downloadBtn->onClick.AddListener([name] {
            if (auto* dl = DataDownloader::Instance())
                dl->DownloadVideo(name);
        });
    SetupButton(vidManager);
}

void BookVideo::SetupButton(QRVideoManager*) {
    auto* dl = DataDownloader::Instance();
    const bool onDevice =
        dl && dl->IsFileIsOnDevice(engine::Files::PathJoin(DataDownloader::GetPathBasedOnOS(), url));
    if (play)
        play->SetActive(onDevice);
    if (download)
        download->SetActive(!onDevice);
    // A part that can be resumed makes the control say how far it got.
    auto* loc = LocalizationManager::Instance();
    if (btnText && loc && !onDevice) {
        std::string caption = loc->GetLocalizedUIText("download_text");
        if (const auto percent = dl ? dl->ResumablePercent(url) : std::nullopt) {
            caption = loc->GetLocalizedUIText("resume_text");
            if (const auto at = caption.find("{0}"); at != std::string::npos)
                caption.replace(at, 3, std::to_string(*percent));
        }
        btnText->SetText(caption);
    }
}
