#pragma once
// BookVideo: one row of the book detail panel: a numbered name, a play
// control and a download control, of which exactly one is shown according
// to whether the video is in the device content folder.

#include "engine/core/Component.h"

#include <string>

class QRVideoManager;
namespace engine {
class Button;
class Node;
class Text;
} // namespace engine

class BookVideo : public engine::Component {
  public:
    // Set on the row template.
    engine::Ref<engine::Button> playBtn;
    engine::Ref<engine::Button> downloadBtn;
    engine::Ref<engine::Node> play;
    engine::Ref<engine::Node> download;
    engine::Ref<engine::Text> btnText;
    engine::Ref<engine::Text> nameText;
    // Optional: the row's round play mark. It plays the device copy when
    // there is one and streams the video otherwise.
    engine::Ref<engine::Button> streamBtn;
    std::string url;

    void SetupBookVideo(int videoNumber, const std::string& videoUrl, QRVideoManager* vidManager);
    void SetupButton(QRVideoManager* vidManager);
};
