/*
 * Turns the back key and rightward swipes into screen changes, and loads the screens that follow a
 * language or book choice. Each frame OnUpdate first lets a back press close one open thing, then
 * asks CheckSwipe about the pointer; a right swipe or an unused back press loads the language
 * screen. CheckSwipe needs the pointer object and distance that OnCreate prepares, and keeps the
 * press origin between frames.
 */
#include "app/AppNavigationManager.h"

#include "app/AppManager.h"
#include "app/MessageBox.h"
#include "catalogue/DataDownloader.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "localization/LocalizationManager.h"
#include "player/QRVideoManager.h"
#include "screens/Book.h"

#include <cstdlib>
#include <vector>

namespace {

// The topmost open message box of the canvas: boxes are its children, the
// newest last.
MessageBox* TopmostMessageBox(engine::Node& canvas) {
    // Walked from the back, as the last child lies on top. Hidden boxes and boxes already marked
    // for destruction are skipped, or a press could answer a box that is on its way out.
    const auto& children = canvas.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        engine::Node& child = **it;
        if (!child.ActiveSelf() || child.IsDestroyPending())
            continue;
        if (auto* box = child.GetComponent<MessageBox>())
            return box;
    }
    return nullptr;
}

} // namespace

bool AppNavigationManager::CloseWhatIsOnTop() {
    engine::Node* canvas = engine::Screens::Find("Canvas");
    if (canvas) {
        // A box or a question answers as its first button does: "cancel"
        // where it asks, "ok" where that is its only button.
        if (MessageBox* box = TopmostMessageBox(*canvas)) {
            if (box->buttonOne)
                box->buttonOne->Click();
            else
                box->CloseMessageBox();
            return true;
        }
        std::vector<engine::Dropdown*> dropdowns;
        canvas->GetComponentsInChildren(dropdowns);
        for (engine::Dropdown* dd : dropdowns) {
            if (dd->IsOpen() && dd->GetNode().ActiveInHierarchy()) {
                dd->Hide();
                return true;
            }
        }
    }
    engine::Node* videos = engine::Screens::Find("QRVideoManager");
    auto* manager = videos ? videos->GetComponent<QRVideoManager>() : nullptr;
    if (manager && manager->IsVideoOpen()) {
        manager->CloseVideo();
        return true;
    }
    return false;
}

void AppNavigationManager::OnCreate() {
    // Measured once, at creation: a screen 1080 pixels wide gives 540.
    swipeDistance = engine::Screen::Width() / 2;
    if (inputType == eInputType::Touch)
        CheckUserSwipe = std::make_unique<CTouch>();
    else
        CheckUserSwipe = std::make_unique<CMouse>();
}

void AppNavigationManager::OnUpdate() {
    // The back key closes what is on top first (a box, an open dropdown, a
    // video), one thing per press; only then does it leave the screen.
    const bool back = engine::Input::GetKeyDown(engine::eKey::Escape);
    // Runs before the language screen check, so back closes a box there too.
    const bool closed = back && CloseWhatIsOnTop();
    if (engine::Screens::ActiveName() == "LanguageSelectionScreen")
        return;
    if (CheckSwipe() == eSwipe::Right)
        GoToLanguageSelection();
    if (back && !closed)
        GoToLanguageSelection();
}

AppNavigationManager::eSwipe AppNavigationManager::CheckSwipe() {
    if (CheckUserSwipe->Start()) {
        m_hasSwiped = false;
        m_touchPosX = CheckUserSwipe->PositionX();
        m_touchPosY = CheckUserSwipe->PositionY();
        return eSwipe::None;
    }
    if (!CheckUserSwipe->Moving() || m_hasSwiped)
        return eSwipe::None;
    // A drift of 100 pixels or more up or down gives no swipe in this frame, but the origin stays,
    // so the press can still count once the pointer is back within range.
    if (std::abs(CheckUserSwipe->PositionY() - m_touchPosY) >= 100) {
        m_hasSwiped = false;
        return eSwipe::None;
    }
    const std::int32_t dx = CheckUserSwipe->PositionX() - m_touchPosX;
    eSwipe result = eSwipe::None;
    // Both comparisons are strict: with a distance of 540, a dx of 540 is still None and 541 is
    // Right.
    if (dx < -swipeDistance)
        result = eSwipe::Left;
    else if (dx > swipeDistance)
        result = eSwipe::Right;
    // Latched until the next press begins, so holding the pointer past the distance does not
    // report the swipe again each frame.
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
        // Either source being ready is enough; both are fetched anew each frame because they may
        // not exist yet.
        if ((loc && loc->IsReady()) || (dl && dl->IsReady())) {
            engine::Screens::Load(1);
            co_return;
        }
        co_await engine::NextFrame();
    }
}

void AppNavigationManager::GoToQRReader(const Book& selectedBook) {
    // Set before the load, so that the book is in place when the new screen starts.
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
