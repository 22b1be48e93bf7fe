#pragma once
// Object: the base of everything a Ref can point at (nodes and components).
// Each object owns a small shared "lifeline" that its Refs hold; the object
// clears it when it is deleted, so every Ref to it reads empty from then on.

#include <memory>

namespace engine {

class Object;

namespace detail {
struct Lifeline {
    Object* target = nullptr;
};
} // namespace detail

class Object {
  public:
    Object() : m_lifeline(std::make_shared<detail::Lifeline>(detail::Lifeline{this})) {}
    virtual ~Object() { m_lifeline->target = nullptr; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::shared_ptr<detail::Lifeline>& Lifeline() const { return m_lifeline; }

  private:
    std::shared_ptr<detail::Lifeline> m_lifeline;
};

} // namespace engine
