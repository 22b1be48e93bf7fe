/*
 * Writes a localized string into the Text label of its node at start, on a key change and after a
 * languageChanged event. OnStart subscribes and OnDestroy unsubscribes, both through the manager's
 * instance.
 */
#include "localization/LocalizedUIText.h"

#include "engine/core/Node.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"

void LocalizedUIText::OnStart() {
    Refresh();
    if (auto* loc = LocalizationManager::Instance()) {
        // The callback tests this Ref before use, so it does nothing once the Ref no longer
        // resolves.
        engine::Ref<LocalizedUIText> self(this);
        m_listener = loc->languageChanged.AddListener([self] {
            if (self)
                self->Refresh();
        });
    }
}

void LocalizedUIText::OnDestroy() {
    if (auto* loc = LocalizationManager::Instance(); loc && m_listener)
        loc->languageChanged.RemoveListener(*m_listener);
    m_listener.reset();
}

void LocalizedUIText::Refresh() {
    auto* label = GetNode().GetComponent<engine::Text>();
    auto* loc = LocalizationManager::Instance();
    if (label && loc)
        label->SetText(suffix.empty() ? loc->GetLocalizedUIText(key)
                                      : loc->GetLocalizedUIText(key) + " " + suffix);
}

void LocalizedUIText::SetKey(const std::string& k) {
    if (key == k)
        return;
    key = k;
    Refresh();
}
