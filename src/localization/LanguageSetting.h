#pragma once
// LanguageSetting: the language the reader chose, remembered across runs in
// "settings.json" in the data folder ({"language": "uz"}). The file is
// small and read once at start; it is replaced atomically, keeping any
// other members it holds. A missing or unreadable file, or an unknown
// language code, reads as nothing remembered.

#include <cstdint>
#include <optional>
#include <string>

enum class Language : std::int32_t; // LocalizationManager.h

class LanguageSetting {
  public:
    static constexpr const char* kFileName = "settings.json";

    static std::optional<Language> Read();
    // False (with the reason in `error`) when the file could not be written.
    static bool Write(Language lang, std::string* error = nullptr);

    // "ru", "uz", "en", "ja"; empty for a value outside 1 to 4.
    static std::string Code(Language lang);
    // Also takes "jp".
    static std::optional<Language> FromCode(const std::string& code);
};
