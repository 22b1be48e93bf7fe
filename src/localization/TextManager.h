#pragma once
// TextManager: a plain key=value text table chosen by the system language,
// shared by the whole app and looked up case-insensitively. One instance;
// its node survives screen loads.
//
// File format: lines separated by LF, CR or CRLF; a line is a key, the first
// "=" and the value (which may be empty or hold more "="). Nothing is
// trimmed. A line without "=", or starting with it, is a format error
// (warned about with its line number, counting every line from 1) and
// skipped. A key seen again keeps its first value: the repeat is warned
// about and the rest of the file is still read.

#include "engine/core/Component.h"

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

    // Lower-cases Latin, Latin-1, Greek and Cyrillic letters of UTF-8 text.
    static std::string ToLower(std::string_view text);

    static const std::unordered_map<std::string, std::string>& Table() { return TextTable; }
    // The asset the table was last loaded from; none before the first load.
    static const std::optional<std::string>& LoadedFrom() { return _language; }

private:
    void OnCreate() override;
    void OnDestroy() override;
    static void LoadLanguage(const std::string& assetName, std::string_view text);

    static inline engine::Ref<TextManager> s_instance;
    static inline std::unordered_map<std::string, std::string> TextTable;
    static inline std::optional<std::string> _language;
};
