#pragma once
// Small components the screen setups wire their controls with.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <functional>
#include <string>

namespace engine {
class Text;
}

namespace scenes {

// A control's action that calls `method` on `target` while it exists: the
// controls are wired to screen objects that may be gone when they fire.
template <class T, class... Args>
std::function<void(Args...)> Bind(engine::Ref<T> target, void (T::*method)(Args...)) {
    return [target, method](Args... args) {
        if (T* t = target.Get())
            (t->*method)(args...);
    };
}

// Gives the Text on its node the TextManager value of `key` before its
// first frame.
class TextTableLabel : public engine::Component {
  public:
    explicit TextTableLabel(std::string k) : key(std::move(k)) {}
    std::string key;

  private:
    void OnStart() override;
};

} // namespace scenes
