#include "scenes/Widgets.h"

#include "engine/core/Node.h"
#include "engine/ui/Text.h"
#include "localization/TextManager.h"

namespace scenes {

void TextTableLabel::OnStart() {
    if (auto* label = GetNode().GetComponent<engine::Text>())
        label->SetText(TextManager::GetText(key));
}

} // namespace scenes
