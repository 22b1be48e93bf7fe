/*
 * Looks up one text of the card's book at start and puts it into the Text label on the same node.
 */
#include "localization/LocalizedBookText.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/ui/Text.h"
#include "localization/LocalizationManager.h"
#include "screens/Book.h"

void LocalizedBookText::OnStart() {
    if (!book || !book->BookInfo())
        return; // the card was never set up
    // The English name serves as the book ID in the store, whatever language is shown.
    const std::string& title = book->BookInfo()->name.en;
    engine::Log::Info(title);
    auto* label = GetNode().GetComponent<engine::Text>();
    auto* loc = LocalizationManager::Instance();
    if (label && loc)
        label->SetText(loc->GetLocalizedBookData(title, key));
}
