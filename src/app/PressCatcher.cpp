#include "app/PressCatcher.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"

PressCatcher& PressCatcher::Create(engine::Node& canvas) {
    engine::Node& node = canvas.AddChild("PressCatcher");
    node.rect = engine::RectTransform::Stretch();
    node.AddComponent<engine::Image>(engine::Color{0, 0, 0, 0}).raycastTarget = true;
    auto& button = node.AddComponent<engine::Button>();
    engine::Ref<engine::Node> self(&node);
    button.onClick.AddListener([self] {
        if (self)
            self->Destroy();
    });
    return node.AddComponent<PressCatcher>();
}

void PressCatcher::OnCreate() {
    m_createdAt = engine::Time::Now();
}

void PressCatcher::OnUpdate() {
    // A press on the catcher ends in its click, which removes it; without
    // one, it goes once its time is up and no press is held.
    if (engine::Time::Now() - m_createdAt >= kWindow && !engine::Runtime::Get().Ui().IsPressing())
        GetNode().Destroy();
}
