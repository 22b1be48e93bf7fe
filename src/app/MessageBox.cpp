#include "app/MessageBox.h"

#include "engine/core/Node.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"

#include <string_view>

namespace {
std::string T(const std::string& key) {
    auto* loc = LocalizationManager::Instance();
    return loc ? loc->GetLocalizedUIText(key) : std::string("Localized Text Not Found!");
}
// The lead-ins of appended failure texts, and their UI text keys.
struct LeadIn {
    std::string_view text;
    const char* key;
};
constexpr LeadIn kLeadIns[] = {
    {" while loading books data: ", "while_loading_books_data_text"},
    {" while saving file: ", "while_saving_file_text"},
    {" while loading book texture: ", "while_loading_book_texture_text"},
    {" while downloading video: ", "while_downloading_video_text"},
    {" while streaming video: ", "while_streaming_video_text"},
};
} // namespace

std::string LocalizedMessageAddOn(const std::string& addOn) {
    for (const LeadIn& lead : kLeadIns)
        if (addOn.starts_with(lead.text))
            return " " + T(lead.key) + " " + addOn.substr(lead.text.size());
    return addOn;
}

void MessageBox::SetMessage(const std::string& titleString, const std::string& messageString,
                            const std::optional<std::string>& messageAddOn, const std::string& buttonString,
                            const std::optional<std::string>& buttonTwoString, Action actionOnButtonClick,
                            Action actionOnButtonTwoClick, std::int32_t fileSize,
                            const std::vector<std::string>& messageArgs) {
    if (titleText)
        titleText->SetText(T(titleString));
    std::string translated = T(messageString);
    for (std::size_t i = 0; i < messageArgs.size(); ++i) {
        const std::string mark = "{" + std::to_string(i) + "}";
        for (std::size_t at = 0; (at = translated.find(mark, at)) != std::string::npos;
             at += messageArgs[i].size())
            translated.replace(at, mark.size(), messageArgs[i]);
    }
    std::string message = translated + LocalizedMessageAddOn(messageAddOn.value_or(""));
    if (fileSize > 0)
        message += std::to_string(fileSize) + "MB";
    if (messageText)
        messageText->SetText(message);
    if (buttonText)
        buttonText->SetText(T(buttonString));
    if (actionOnButtonClick && buttonOne)
        m_buttonOneAction = buttonOne->onClick.AddListener(std::move(actionOnButtonClick));
    const bool two = buttonTwoString.has_value() && static_cast<bool>(actionOnButtonTwoClick);
    if (buttonTwoObj)
        buttonTwoObj->SetActive(two);
    if (two) {
        if (buttonTwoText)
            buttonTwoText->SetText(T(*buttonTwoString));
        if (buttonTwo)
            buttonTwo->onClick.AddListener(std::move(actionOnButtonTwoClick));
    }
}

void MessageBox::CloseMessageBox() {
    GetNode().Destroy();
}

void MessageBox::OnDestroy() {
    if (m_buttonOneAction && buttonOne)
        buttonOne->onClick.RemoveListener(*m_buttonOneAction);
}
