#pragma once
// SystemInfo: the system language, the kind of platform and the screen.
//
// The language comes from the locale, as the C library reads it: the first
// entry of LANGUAGE, else LC_ALL, LC_MESSAGES, LANG. The languages this
// platform recognises are the members of eSystemLanguage; any other language
// (Uzbek among them) reads as Unknown. The "C" and "POSIX" locales speak
// English.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class eSystemLanguage {
    Afrikaans,
    Arabic,
    Basque,
    Belarusian,
    Bulgarian,
    Catalan,
    Chinese,
    Czech,
    Danish,
    Dutch,
    English,
    Estonian,
    Faroese,
    Finnish,
    French,
    German,
    Greek,
    Hebrew,
    Hungarian,
    Icelandic,
    Indonesian,
    Italian,
    Japanese,
    Korean,
    Latvian,
    Lithuanian,
    Norwegian,
    Polish,
    Portuguese,
    Romanian,
    Russian,
    SerboCroatian,
    Slovak,
    Slovenian,
    Spanish,
    Swedish,
    Thai,
    Turkish,
    Ukrainian,
    Vietnamese,
    Unknown
};

enum class ePlatformKind { Desktop, Mobile, Console, Editor };

class SystemInfo {
  public:
    static eSystemLanguage SystemLanguage();
    // Maps a locale name ("ru_RU.UTF-8", "ja", "uz_UZ@cyrillic") to a language.
    static eSystemLanguage LanguageFromLocale(std::string_view locale);
    static std::string LanguageName(eSystemLanguage lang);
    // Tests and the launcher's --language flag set the language directly.
    static void SetLanguageOverride(std::optional<eSystemLanguage> lang);

    static ePlatformKind PlatformKind();
    static void SetPlatformKindOverride(std::optional<ePlatformKind> kind);
};

} // namespace engine
