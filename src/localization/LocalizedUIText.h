#pragma once
// LocalizedUIText: gives the Text label on its node the UI text of `key`
// before its first frame, and again whenever the reader chooses another
// language, so a label never shows the previous language. With `suffix`
// the text is the UI text, a space and the suffix ("Version 1.0.0").

#include "engine/core/Component.h"
#include "engine/core/Event.h"

#include <optional>
#include <string>

class LocalizedUIText : public engine::Component {
  public:
    explicit LocalizedUIText(std::string k = {}, std::string s = {})
        : key(std::move(k)), suffix(std::move(s)) {}
    std::string key;
    std::string suffix;

    // Sets the label's text from the current table.
    void Refresh();
    // Shows the UI text of `k` from now on; nothing to do when it is the key already.
    void SetKey(const std::string& k);

  private:
    void OnStart() override;
    void OnDestroy() override;

    std::optional<engine::ListenerId> m_listener;
};
