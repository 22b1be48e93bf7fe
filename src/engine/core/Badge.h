#pragma once
// Badge<T>: a passkey only T can make. An entry point that takes one can be
// called from T alone, though it is public: the runtime's own bookkeeping
// (registering a component, queueing a destroy) is reached this way by Node
// and Component and by nothing else.

namespace engine {

template <class T> class Badge {
  private:
    friend T;
    Badge() = default;
};

} // namespace engine
