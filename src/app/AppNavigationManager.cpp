/*
 * Polls the pointer and the Escape key once a frame and turns a rightward swipe or Escape into a
 * return to the language screen, where both are ignored. OnCreate picks the pointer by inputType,
 * so a later change of inputType has no effect. StartApplication instead starts a task that waits
 * for readiness and then loads screen 1.
 */
#include "app/AppNavigationManager.h"

#include "app/AppManager.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "localization/LocalizationManager.h"
#include "player/QRVideoManager.h"
#include "screens/Book.h"

#include <cstdlib>

void AppNavigationManager::OnCreate() {
    // Whole pixels, fixed at creation: a width of 1080 gives 540.
    swipeDistance = engine::Screen::Width() / 2;
    if (inputType == eInputType::Touch)
        CheckUserSwipe = std::make_unique<CTouch>();
    else
        CheckUserSwipe = std::make_unique<CMouse>();
}

void AppNavigationManager::OnUpdate() {
    if (engine::Screens::ActiveName() == "LanguageSelectionScreen")
        return;
    if (CheckSwipe() == eSwipe::Right)
        GoToLanguageSelection();
    if (engine::Input::GetKeyDown(engine::eKey::Escape)) {
        // An open video closes first; the next Escape leaves the screen.
        engine::Node* videos = engine::Screens::Find("QRVideoManager");
        auto* manager = videos ? videos->GetComponent<QRVideoManager>() : nullptr;
        if (manager && manager->IsVideoOpen())
            manager->CloseVideo();
        else
            GoToLanguageSelection();
    }
}

AppNavigationManager::eSwipe AppNavigationManager::CheckSwipe() {
    if (CheckUserSwipe->Start()) {
        m_hasSwiped = false;
        m_touchPosX = CheckUserSwipe->PositionX();
        m_touchPosY = CheckUserSwipe->PositionY();
        return eSwipe::None;
    }
    // After a swipe was reported, the rest of the same press gives None until Start sees a new
    // one.
    if (!CheckUserSwipe->Moving() || m_hasSwiped)
        return eSwipe::None;
    // A vertical drift of 100 pixels or more only mutes this frame; a pointer that comes back
    // within the band can still complete the swipe.
    if (std::abs(CheckUserSwipe->PositionY() - m_touchPosY) >= 100) {
        m_hasSwiped = false;
        return eSwipe::None;
    }
    const std::int32_t dx = CheckUserSwipe->PositionX() - m_touchPosX;
    eSwipe result = eSwipe::None;
    // The distance must be exceeded: with 540, a press begun at x = 100 gives None at 640 and
    // Right at 641.
    if (dx < -swipeDistance)
        result = eSwipe::Left;
    else if (dx > swipeDistance)
        result = eSwipe::Right;
    m_hasSwiped = result != eSwipe::None;
    return result;
}

void AppNavigationManager::StartApplication() {
    StartTask(OnLanguageSelectedRoutine());
}

engine::Task AppNavigationManager::OnLanguageSelectedRoutine() {
    for (;;) {
        auto* loc = LocalizationManager::Instance();
        auto* dl = DataDownloader::Instance();
        // Either singleton being ready is enough; both are looked up again each frame, since an
        // instance may not exist yet.
        if ((loc && loc->IsReady()) || (dl && dl->IsReady())) {
            engine::Screens::Load(1);
            co_return;
        }
        co_await engine::NextFrame();
    }
}

void AppNavigationManager::GoToQRReader(const Book& selectedBook) {
    if (auto* app = AppManager::Instance())
        app->CurrentBook = selectedBook.BookInfo();
    engine::Screens::Load("QRReaderScene");
}

void AppNavigationManager::GoToBookSelection() {
    engine::Screens::Load("BookSelectionScene");
}

void AppNavigationManager::GoToLanguageSelection() {
    engine::Screens::Load("LanguageSelectionScreen");
}
