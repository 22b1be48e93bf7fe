#include "engine/core/Node.h"

#include "engine/core/Component.h"
#include "engine/core/Runtime.h"

#include <cassert>

namespace engine {

RectTransform RectTransform::Stretch(float left, float top, float right, float bottom) {
    RectTransform r;
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    r.offsetMin = {left, top};
    r.offsetMax = {-right, -bottom};
    return r;
}

RectTransform RectTransform::Box(Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
    RectTransform r;
    r.anchorMin = anchor;
    r.anchorMax = anchor;
    r.pivot = pivot;
    r.offsetMin = {position.x - pivot.x * size.x, position.y - pivot.y * size.y};
    r.offsetMax = {r.offsetMin.x + size.x, r.offsetMin.y + size.y};
    return r;
}

RectTransform RectTransform::Row(float top, float height, float left, float right) {
    RectTransform r;
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 0};
    r.offsetMin = {left, top};
    r.offsetMax = {-right, top + height};
    return r;
}

Rect RectTransform::Resolve(const Rect& p) const {
    float x0 = p.x + anchorMin.x * p.w + offsetMin.x;
    float y0 = p.y + anchorMin.y * p.h + offsetMin.y;
    float x1 = p.x + anchorMax.x * p.w + offsetMax.x;
    float y1 = p.y + anchorMax.y * p.h + offsetMax.y;
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Node::Node(std::string name) : m_name(std::move(name)) {}

Node::~Node() = default;

Node& Node::Root() {
    Node* n = this;
    while (n->m_parent)
        n = n->m_parent;
    return *n;
}

Node& Node::AddChild(std::string name) {
    auto child = std::make_unique<Node>(std::move(name));
    child->m_parent = this;
    Node& ref = *child;
    m_children.push_back(std::move(child));
    return ref;
}

Node* Node::FindChild(std::string_view name, bool includeInactive) const {
    for (auto& ch : m_children) {
        if (!includeInactive && !ch->m_active)
            continue;
        if (ch->m_name == name)
            return ch.get();
        if (Node* n = ch->FindChild(name, includeInactive))
            return n;
    }
    return nullptr;
}

bool Node::ActiveInHierarchy() const {
    for (const Node* n = this; n; n = n->m_parent)
        if (!n->m_active)
            return false;
    return true;
}

void Node::Destroy() {
    if (m_destroyPending)
        return;
    m_destroyPending = true;
    Runtime::Get().QueueDestroy({}, *this);
}

void Node::KeepAcrossLoads() {
    Root().m_keep = true;
}

void Node::AttachComponent(std::unique_ptr<Component> c) {
    c->m_node = this;
    Component& ref = *c;
    m_components.push_back(std::move(c));
    Runtime::Get().RegisterComponent({}, ref);
}

} // namespace engine
