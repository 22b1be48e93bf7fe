#pragma once
// Node: an element of a screen's tree. A node owns its children (ordered;
// the last child is drawn on top) and its components. A screen owns its root
// nodes; nothing else owns a node. Every other reference is a Ref<Node>.
//
// Destroy() is deferred to the end of the frame and idempotent. A root node
// marked with KeepAcrossLoads() survives screen loads (on a child, the mark
// goes to its root).

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Component;
class Runtime;

// Layout rectangle in the parent: anchors (0..1, origin top left, y down),
// offsets in reference pixels added to the anchored corners, and a pivot
// (0..1) about which the tween scale applies.
struct RectTransform {
    Vec2 anchorMin{0.0f, 0.0f};
    Vec2 anchorMax{1.0f, 1.0f};
    Vec2 offsetMin{0.0f, 0.0f};
    Vec2 offsetMax{0.0f, 0.0f};
    Vec2 pivot{0.5f, 0.5f};

    // Stretched over the parent, inset by the margins.
    static RectTransform Stretch(float left = 0, float top = 0, float right = 0, float bottom = 0);
    // A fixed-size box whose pivot sits at `anchor` of the parent plus `position`.
    static RectTransform Box(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size);
    // Stretched horizontally between the margins, fixed height, placed at
    // `top` below the parent's top edge.
    static RectTransform Row(float top, float height, float left = 0, float right = 0);

    Rect Resolve(const Rect& parent) const;
};

// Animated look of a UI node, driven by Animator tweens: a shift in
// reference pixels, a scale about the pivot and an opacity for the subtree.
struct UiTween {
    Vec2 shift{0.0f, 0.0f};
    float scale = 1.0f;
    float alpha = 1.0f;
};

// Placement of a world node (quads under the canvas): world units, rotation
// in degrees about the view axis, scale (a negative scale mirrors).
struct Transform {
    Vec3 position;
    float rotationDegrees = 0.0f;
    Vec3 scale{1.0f, 1.0f, 1.0f};
};

class Node final : public Object {
  public:
    explicit Node(std::string name);
    ~Node() override;

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    Node* Parent() const { return m_parent; }
    Node& Root();
    // Appends a new child (drawn above its older siblings).
    Node& AddChild(std::string name);
    const std::vector<std::unique_ptr<Node>>& Children() const { return m_children; }
    // First descendant (depth first, in child order) with the name; self excluded.
    Node* FindChild(std::string_view name, bool includeInactive = true) const;

    template <class T, class... Args> T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        AttachComponent(std::move(c));
        return ref;
    }
    template <class T> T* GetComponent() const {
        for (auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()))
                return t;
        return nullptr;
    }
    // On this node or below it (depth first); inactive nodes included.
    template <class T> T* GetComponentInChildren() const {
        if (auto* t = GetComponent<T>())
            return t;
        for (auto& ch : m_children)
            if (auto* t = ch->GetComponentInChildren<T>())
                return t;
        return nullptr;
    }
    template <class T> void GetComponentsInChildren(std::vector<T*>& out) const {
        for (auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()))
                out.push_back(t);
        for (auto& ch : m_children)
            ch->GetComponentsInChildren(out);
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return m_components; }

    bool ActiveSelf() const { return m_active; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active) { m_active = active; }

    // Deferred to the end of the frame; calling it again is harmless.
    void Destroy();
    bool IsDestroyPending() const { return m_destroyPending; }

    void KeepAcrossLoads();
    bool IsKeptAcrossLoads() const { return m_keep; }

    RectTransform rect;
    UiTween tween;
    Transform transform;
    // Children are drawn and hit only inside this node's rectangle.
    bool clipChildren = false;
    // Resolved by the layout pass each frame, in reference pixels.
    Rect layoutRect;

  private:
    friend class Runtime;
    void AttachComponent(std::unique_ptr<Component> c);

    std::string m_name;
    Node* m_parent = nullptr; // back-pointer; the parent owns this node
    std::vector<std::unique_ptr<Node>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    bool m_active = true;
    bool m_destroyPending = false;
    bool m_keep = false;
};

} // namespace engine
