#pragma once
// BookInfoPanel: opens the book detail panel on an upward swipe of more
// than 100 pixels and closes it on a downward one that does not drag the
// video list (nor scroll the card's long texts), and toggles on a tap on its handle (TogglePanel, bound in
// the screen setup). While the panel is open the QR reader stops reading, and nothing else starts it again
// until the panel closes.

#include "app/AppNavigationManager.h"
#include "app/IInput.h"
#include "engine/core/Component.h"

#include <cstdint>
#include <memory>

class MyScrollView;
class QRReader;
namespace engine {
class Animator;
class ScrollList;
} // namespace engine

class BookInfoPanel : public engine::Component {
  public:
    enum class eSwipe : std::int32_t { None = 0, Up = 1, Down = 2 };

    // Set in the screen setup.
    engine::Ref<MyScrollView> scrollView;
    // Optional: the card's texts, which scroll when they are long; a
    // downward drag that scrolls them does not close the panel either.
    engine::Ref<engine::ScrollList> cardTexts;
    engine::Ref<QRReader> qrReader;
    eInputType inputType = eInputType::Mouse;

    bool PanelOpen() const { return panelOpen; }
    // Opens a closed panel and closes an open one (a tap on its handle).
    void TogglePanel() { OpenVideoInfoPanel(!panelOpen); }

  private:
    void OnCreate() override;
    void OnUpdate() override;
    void OpenVideoInfoPanel(bool open);
    eSwipe CheckSwipe();

    engine::Ref<engine::Animator> anim;
    std::unique_ptr<IInput> CheckUserSwipe;
    std::int32_t swipeDistance = 100;
    std::int32_t m_touchPosY = 0;
    bool m_hasSwiped = false;
    bool panelOpen = false;
};
