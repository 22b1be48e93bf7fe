#pragma once
// Ref<T>: the one non-owning reference to a node or component. It reads
// empty once its target is gone (destroyed, or removed with its screen).
// Copyable and cheap; comparing two Refs compares their targets.

#include "engine/core/Object.h"

#include <cassert>
#include <memory>
#include <type_traits>

namespace engine {

template <class T> class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : m_ptr(target) {
        if (target)
            m_lifeline = static_cast<const Object*>(target)->Lifeline();
    }
    Ref(T& target) : Ref(&target) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    // The target, or nullptr once it is gone.
    T* Get() const { return (m_lifeline && m_lifeline->target) ? m_ptr : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsEmpty() const { return Get() == nullptr; }

    T* operator->() const {
        T* p = Get();
        assert(p && "Ref used after its target was destroyed: check the Ref before using it");
        return p;
    }
    T& operator*() const { return *operator->(); }

    void Reset() {
        m_lifeline.reset();
        m_ptr = nullptr;
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

  private:
    std::shared_ptr<detail::Lifeline> m_lifeline;
    T* m_ptr = nullptr;
};

} // namespace engine
