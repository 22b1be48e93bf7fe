#pragma once
// UIManager: the controller of the QR test screen, a menu panel and a
// camera panel whose buttons are bound to its operations.

#include "engine/core/Component.h"

#include <string>

class QRReader;
namespace engine {
class Node;
class Text;
} // namespace engine

class UIManager : public engine::Component {
  public:
    static UIManager* Instance() { return s_instance.Get(); }

    // Set in the screen setup.
    engine::Ref<engine::Node> menuPanel;
    engine::Ref<engine::Node> cameraPanel;
    engine::Ref<engine::Text> QRresultDisplayText;
    engine::Ref<QRReader> qrReader;

    void OnReadQRCodeButtonPressed();
    void OnMenuButtonPressed();
    void SetQRResultText(const std::string& text);
    void ResetQRResult();

  private:
    void OnCreate() override;
    static inline engine::Ref<UIManager> s_instance;
};
