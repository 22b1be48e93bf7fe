#pragma once
// LocalizedUIText: gives the Text label on its node the UI text of `key`
// before its first frame. It does not follow later language changes.

#include "engine/core/Component.h"

#include <string>

class LocalizedUIText : public engine::Component {
  public:
    explicit LocalizedUIText(std::string k = {}) : key(std::move(k)) {}
    std::string key;

  private:
    void OnStart() override;
};
