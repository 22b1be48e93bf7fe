/*
 * Shows the camera panel in place of the menu and starts the reader, stops it again, and writes or
 * resets the result text. A reference the screen setup left unset is skipped.
 */
#include "qr/UIManager.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/ui/Text.h"
#include "qr/QRReader.h"

void UIManager::OnCreate() {
    engine::Log::Info("UIManager is being created");
    // The first instance is the one Instance() returns; a later one destroys its whole node.
    if (!s_instance)
        s_instance = this;
    else if (s_instance.Get() != this)
        GetNode().Destroy();
}

void UIManager::OnReadQRCodeButtonPressed() {
    engine::Log::Info("Button pressed");
    if (menuPanel)
        menuPanel->SetActive(false);
    if (cameraPanel)
        cameraPanel->SetActive(true);
    if (qrReader)
        qrReader->StartReadingFromCamera();
}

void UIManager::OnMenuButtonPressed() {
    if (qrReader)
        qrReader->StopReadingFromCamera();
}

void UIManager::SetQRResultText(const std::string& text) {
    if (QRresultDisplayText)
        QRresultDisplayText->SetText(text);
}

void UIManager::ResetQRResult() {
    if (QRresultDisplayText) {
        QRresultDisplayText->SetText("Scan QR Code");
        if (qrReader)
            qrReader->ResetQRResult();
    }
}
