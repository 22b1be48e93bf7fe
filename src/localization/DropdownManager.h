#pragma once
// DropdownManager: the language dropdown. Option 0 is the prompt (the UI
// text of langSelectKey); options 1 to 4 are the languages in the order of
// their Language values, so the chosen option is the language itself.
// The prompt cannot be chosen: picking it keeps the language as it is.
// The prompt follows the chosen language. When the language screen opens
// again in the same run, the caption shows the language in use.

#include "engine/core/Component.h"
#include "engine/core/Event.h"

#include <optional>

#include <string>

namespace engine {
class Dropdown;
}

class DropdownManager : public engine::Component {
  public:
    std::string langSelectKey; // set in the screen setup

    engine::Dropdown* Dropdown() const { return dropdown.Get(); }

  private:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;
    engine::Ref<engine::Dropdown> dropdown;
    int m_chosen = 0; // the option last chosen; 0 until a language is
    std::optional<engine::ListenerId> m_languageListener;
};
