#include "localization/LocalizedUIText.h"

#include "engine/core/Node.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"

void LocalizedUIText::OnStart() {
    auto* label = GetNode().GetComponent<engine::Text>();
    auto* loc = LocalizationManager::Instance();
    if (label && loc)
        label->SetText(loc->GetLocalizedUIText(key));
}
