#include "engine/core/Component.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"

namespace engine {

Component::~Component() = default;

bool Component::IsActiveAndEnabled() const {
    return m_enabled && m_node && m_node->ActiveInHierarchy();
}

TaskHandle Component::StartTask(Task task) {
    return Runtime::Get().Tasks().Start(std::move(task), this);
}

void Component::StopAllTasks() {
    Runtime::Get().Tasks().StopOwnedBy(this);
}

void Component::Destroy() {
    if (m_destroyPending)
        return;
    m_destroyPending = true;
    Runtime::Get().QueueDestroy({}, *this);
}

} // namespace engine
