#include "localization/DropdownManager.h"

#include "engine/core/Node.h"
#include "engine/ui/Dropdown.h"
#include "localization/LocalizationManager.h"

void DropdownManager::OnCreate() { dropdown = GetNode().GetComponentInChildren<engine::Dropdown>(); }

void DropdownManager::OnStart() {
    if (!dropdown)
        return;
    auto* loc = LocalizationManager::Instance();
    dropdown->SetOptionText(0, loc ? loc->GetLocalizedUIText(langSelectKey) : std::string());
    engine::Ref<engine::Dropdown> dd = dropdown;
    dropdown->onValueChanged.AddListener([dd](int) {
        if (auto* l = LocalizationManager::Instance(); l && dd)
            l->SelectLanguage(dd->Value());
    });
}
