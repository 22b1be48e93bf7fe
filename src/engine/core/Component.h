#pragma once
// Component: behaviour attached to a node. The runtime calls its steps:
//   OnCreate   after the whole screen (or template) was built and its fields
//              set, in creation order; at once for one added at run time
//   OnStart    at the start of the first frame in which it is active
//   OnUpdate   every frame while active, in creation order
//   OnGui      the immediate-mode GUI pass, every frame while active
//   OnDestroy  when its node (or itself) is destroyed or its screen unloads
// Frame tasks it starts belong to it and end with it.

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Task.h"

#include <cstdint>

namespace engine {

class Node;
class Gui;
class Runtime;

class Component : public Object {
  public:
    ~Component() override;

    Node& GetNode() const { return *m_node; }
    // Its node is active in the hierarchy and the component is enabled.
    bool IsActiveAndEnabled() const;
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    // Runs the task at once up to its first wait; it ends with this component.
    TaskHandle StartTask(Task task);
    void StopTask(TaskHandle& handle) { handle.Stop(); }
    void StopAllTasks();

    // Deferred like Node::Destroy; removes only this component.
    void Destroy();
    bool IsDestroyPending() const { return m_destroyPending; }

  protected:
    Component() = default;

  private:
    friend class Runtime;
    friend class Node;
    virtual void OnCreate() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnGui(Gui&) {}
    virtual void OnDestroy() {}

    Node* m_node = nullptr; // back-pointer; the node owns this component
    std::uint64_t m_creationOrder = 0;
    bool m_enabled = true;
    bool m_created = false;
    bool m_started = false;
    bool m_destroyed = false;
    bool m_destroyPending = false;
};

} // namespace engine
