#pragma once
// TextManager: a plain key=value text table chosen by the system language,
// shared by the whole app and looked up case-insensitively. One instance;
// its node survives screen loads.
//
// The file format and its reader are in KeyValueText.h.

#include "engine/core/Component.h"
#include "localization/KeyValueText.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class TextManager : public engine::Component {
  public:
    static TextManager* Instance() { return s_instance.Get(); }

    static void SetDefaultLanguage();
    static void SetLanguage(const std::string& langFilename);
    // The value, or "" (with a warning) for a key the table lacks.
    static std::string GetText(const std::string& key);

    // How keys are compared: Unicode case folding (see KeyValueText.h).
    static std::string FoldCase(std::string_view text) { return FoldCaseUtf8(text); }

    static const std::unordered_map<std::string, std::string>& Table() { return TextTable; }
    // The asset the table was last loaded from; none before the first load.
    static const std::optional<std::string>& LoadedFrom() { return _language; }

  private:
    void OnCreate() override;
    // Replaces the table with the entries of `text` and logs its warnings.
    static void LoadLanguage(const std::string& assetName, std::string_view text);

    static inline engine::Ref<TextManager> s_instance;
    static inline std::unordered_map<std::string, std::string> TextTable;
    static inline std::optional<std::string> _language;
};
