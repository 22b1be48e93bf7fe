#pragma once
// Small components the screen setups wire their controls with.

#include "engine/core/Component.h"

#include <functional>
#include <string>

namespace engine {
class Text;
}

namespace scenes {

// Gives the Text on its node the TextManager value of `key` before its
// first frame.
class TextTableLabel : public engine::Component {
public:
    explicit TextTableLabel(std::string k) : key(std::move(k)) {}
    std::string key;

private:
    void OnStart() override;
};

// Calls `action` once a frame (for wiring that follows another node's state).
class EveryFrame : public engine::Component {
public:
    explicit EveryFrame(std::function<void()> a) : action(std::move(a)) {}
    std::function<void()> action;

private:
    void OnUpdate() override {
        if (action)
            action();
    }
};

} // namespace scenes
