#include "screens/BookInfoPanel.h"

#include "engine/core/Node.h"
#include "engine/ui/Animator.h"
#include "engine/ui/ScrollList.h"
#include "qr/QRReader.h"
#include "screens/MyScrollView.h"

void BookInfoPanel::OnCreate() {
    anim = GetNode().GetComponent<engine::Animator>();
    swipeDistance = 100;
    if (inputType == eInputType::Touch)
        CheckUserSwipe = std::make_unique<CTouch>();
    else
        CheckUserSwipe = std::make_unique<CMouse>();
}

BookInfoPanel::eSwipe BookInfoPanel::CheckSwipe() {
    if (CheckUserSwipe->Start()) {
        m_hasSwiped = false;
        m_touchPosY = CheckUserSwipe->PositionY();
        return eSwipe::None;
    }
    if (CheckUserSwipe->Moving() && !m_hasSwiped) {
        const std::int32_t d = CheckUserSwipe->PositionY() - m_touchPosY;
        eSwipe result = eSwipe::None;
        if (d > swipeDistance)
            result = eSwipe::Up;
        else if (d < -swipeDistance)
            result = eSwipe::Down;
        m_hasSwiped = result != eSwipe::None;
        return result;
    }
    return eSwipe::None;
}

void BookInfoPanel::OnUpdate() {
    const eSwipe swipe = CheckSwipe();
    if (swipe == eSwipe::Up && !panelOpen)
        OpenVideoInfoPanel(true);
    else if (swipe == eSwipe::Down && panelOpen && !(scrollView && scrollView->Dragging()) &&
             !(cardTexts && cardTexts->IsDragging() && cardTexts->MaxScrollOffset() > 0.0f))
        OpenVideoInfoPanel(false);
}

void BookInfoPanel::OpenVideoInfoPanel(bool open) {
    if (anim)
        anim->SetTrigger(open ? "Open" : "Close");
    panelOpen = open;
    if (qrReader) {
        // Told first, so that nothing restarts reading while the panel is
        // open (a video closed, a message dismissed).
        qrReader->SetDetailPanelOpen(open);
        if (open)
            qrReader->StopReadingFromCamera();
        else
            qrReader->StartReadingFromCamera();
    }
}
