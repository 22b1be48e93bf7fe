#include "localization/DropdownManager.h"

#include "engine/core/Node.h"
#include "engine/ui/Dropdown.h"
#include "localization/LocalizationManager.h"

void DropdownManager::OnCreate() {
    dropdown = GetNode().GetComponentInChildren<engine::Dropdown>();
}

void DropdownManager::OnStart() {
    if (!dropdown)
        return;
    auto* loc = LocalizationManager::Instance();
    dropdown->SetOptionText(0, loc ? loc->GetLocalizedUIText(langSelectKey) : std::string());
    // Back on the language screen: the caption shows the language in use
    // (it is the one the reader chose, or the system's).
    if (loc) {
        const int current = static_cast<int>(loc->CurrentLanguage());
        if (loc->languageDropdownShown && current >= 1 && current < dropdown->OptionCount())
            dropdown->SetValueWithoutNotify(current);
        loc->languageDropdownShown = true;
    }
    engine::Ref<engine::Dropdown> dd = dropdown;
    engine::Ref<DropdownManager> self(this);
    m_chosen = dropdown->Value();
    dropdown->onValueChanged.AddListener([dd, self](int) {
        if (!dd || !self)
            return;
        // The prompt is no language: choosing it puts the caption back on
        // the language chosen before (or the prompt, if none was) and
        // changes nothing.
        if (dd->Value() == 0) {
            dd->SetValueWithoutNotify(self->m_chosen);
            return;
        }
        self->m_chosen = dd->Value();
        if (auto* l = LocalizationManager::Instance())
            l->SelectLanguage(dd->Value());
    });
    // The prompt follows a choice at once, as the screen's labels do.
    if (loc) {
        m_languageListener = loc->languageChanged.AddListener([self] {
            if (auto* l = LocalizationManager::Instance(); l && self && self->dropdown)
                self->dropdown->SetOptionText(0, l->GetLocalizedUIText(self->langSelectKey));
        });
    }
}

void DropdownManager::OnDestroy() {
    if (auto* loc = LocalizationManager::Instance(); loc && m_languageListener)
        loc->languageChanged.RemoveListener(*m_languageListener);
    m_languageListener.reset();
}
