#pragma once
// AppNavigationManager: the per-screen navigation controller. It leaves the
// language screen once the app is ready, returns to the language screen on
// a rightward swipe wider than half the screen or the back key (once no
// box, dropdown list or video is open for it to close first), and opens
// the QR reader screen for a chosen book card.

#include "app/IInput.h"
#include "engine/core/Component.h"

#include <cstdint>
#include <memory>

class Book;

class AppNavigationManager : public engine::Component {
  public:
    enum class eSwipe : std::int32_t { None = 0, Left = 1, Right = 2 };

    // Set in the screen setup.
    eInputType inputType = eInputType::Mouse;

    void StartApplication();
    void GoToQRReader(const Book& selectedBook);
    void GoToBookSelection();
    void GoToLanguageSelection();

    // One horizontal swipe per press, measured from where the press began.
    eSwipe CheckSwipe();

    std::int32_t SwipeDistance() const { return swipeDistance; }
    const IInput* Pointer() const { return CheckUserSwipe.get(); }

  private:
    void OnCreate() override;
    void OnUpdate() override;
    // Closes the topmost of an open message box, an open dropdown list and
    // an open video; false when none is open.
    bool CloseWhatIsOnTop();
    engine::Task OnLanguageSelectedRoutine();

    std::unique_ptr<IInput> CheckUserSwipe;
    std::int32_t swipeDistance = 0;
    std::int32_t m_touchPosX = 0;
    std::int32_t m_touchPosY = 0;
    bool m_hasSwiped = false;
};
