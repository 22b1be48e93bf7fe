/*
 * Works out the system language from environment variables and reports the platform kind, each
 * unless an override is set. A language query takes a locale name from the environment, cuts it to
 * a bare lower-case code and looks that up in a table, which also serves the way back from
 * language to name. Nothing is cached, so a changed variable or override shows in the next call.
 */
#include "engine/sys/SystemInfo.h"

#include <cstdlib>
#include <utility>

namespace engine {

namespace {
// Empty means no override. A set value wins even when it is Unknown; passing nullopt to the setter
// brings the environment back.
std::optional<eSystemLanguage> g_languageOverride;
std::optional<ePlatformKind> g_platformOverride;

struct Entry {
    const char* code;
    eSystemLanguage lang;
    const char* name;
};
// Searched from the top for an exact match, so codes must be lower case. Several codes may share a
// language (nb, nn and no are all Norwegian); their rows need the same name, as LanguageName
// returns the first.
constexpr Entry kLanguages[] = {
    {"af", eSystemLanguage::Afrikaans, "Afrikaans"},
    {"ar", eSystemLanguage::Arabic, "Arabic"},
    {"eu", eSystemLanguage::Basque, "Basque"},
    {"be", eSystemLanguage::Belarusian, "Belarusian"},
    {"bg", eSystemLanguage::Bulgarian, "Bulgarian"},
    {"ca", eSystemLanguage::Catalan, "Catalan"},
    {"zh", eSystemLanguage::Chinese, "Chinese"},
    {"cs", eSystemLanguage::Czech, "Czech"},
    {"da", eSystemLanguage::Danish, "Danish"},
    {"nl", eSystemLanguage::Dutch, "Dutch"},
    {"en", eSystemLanguage::English, "English"},
    {"et", eSystemLanguage::Estonian, "Estonian"},
    {"fo", eSystemLanguage::Faroese, "Faroese"},
    {"fi", eSystemLanguage::Finnish, "Finnish"},
    {"fr", eSystemLanguage::French, "French"},
    {"de", eSystemLanguage::German, "German"},
    {"el", eSystemLanguage::Greek, "Greek"},
    {"he", eSystemLanguage::Hebrew, "Hebrew"},
    {"hu", eSystemLanguage::Hungarian, "Hungarian"},
    {"is", eSystemLanguage::Icelandic, "Icelandic"},
    {"id", eSystemLanguage::Indonesian, "Indonesian"},
    {"it", eSystemLanguage::Italian, "Italian"},
    {"ja", eSystemLanguage::Japanese, "Japanese"},
    {"ko", eSystemLanguage::Korean, "Korean"},
    {"lv", eSystemLanguage::Latvian, "Latvian"},
    {"lt", eSystemLanguage::Lithuanian, "Lithuanian"},
    {"nb", eSystemLanguage::Norwegian, "Norwegian"},
    {"nn", eSystemLanguage::Norwegian, "Norwegian"},
    {"no", eSystemLanguage::Norwegian, "Norwegian"},
    {"pl", eSystemLanguage::Polish, "Polish"},
    {"pt", eSystemLanguage::Portuguese, "Portuguese"},
    {"ro", eSystemLanguage::Romanian, "Romanian"},
    {"ru", eSystemLanguage::Russian, "Russian"},
    {"sh", eSystemLanguage::SerboCroatian, "SerboCroatian"},
    {"sr", eSystemLanguage::SerboCroatian, "SerboCroatian"},
    {"hr", eSystemLanguage::SerboCroatian, "SerboCroatian"},
    {"sk", eSystemLanguage::Slovak, "Slovak"},
    {"sl", eSystemLanguage::Slovenian, "Slovenian"},
    {"es", eSystemLanguage::Spanish, "Spanish"},
    {"sv", eSystemLanguage::Swedish, "Swedish"},
    {"th", eSystemLanguage::Thai, "Thai"},
    {"tr", eSystemLanguage::Turkish, "Turkish"},
    {"uk", eSystemLanguage::Ukrainian, "Ukrainian"},
    {"vi", eSystemLanguage::Vietnamese, "Vietnamese"},
};

// A variable set to an empty string counts as unset. LANGUAGE may hold a list, of which the first
// entry is kept: "ru:en" gives "ru". Without a colon find returns npos and substr keeps the whole
// value.
std::string LocaleFromEnvironment() {
    if (const char* l = std::getenv("LANGUAGE"); l && *l) {
        std::string s(l);
        return s.substr(0, s.find(':'));
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(var); v && *v)
            return v;
    return "C";
}
} // namespace

eSystemLanguage SystemInfo::LanguageFromLocale(std::string_view locale) {
    // Checked first, because the loop below would cut "C.UTF-8" to "c", which no row has, and give
    // Unknown.
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.") ||
        locale.starts_with("POSIX."))
        return eSystemLanguage::English;
    // Keeps what precedes the territory, encoding or modifier: "pt-BR" and "PT_br.UTF-8" both
    // become "pt". The whole code must match, so "fil" is not taken for "fi".
    std::string code;
    for (char ch : locale) {
        if (ch == '_' || ch == '.' || ch == '@' || ch == '-')
            break;
        code += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    }
    for (auto& e : kLanguages)
        if (code == e.code)
            return e.lang;
    return eSystemLanguage::Unknown;
}

eSystemLanguage SystemInfo::SystemLanguage() {
    if (g_languageOverride)
        return *g_languageOverride;
    return LanguageFromLocale(LocaleFromEnvironment());
}

std::string SystemInfo::LanguageName(eSystemLanguage lang) {
    for (auto& e : kLanguages)
        if (e.lang == lang)
            return e.name;
    return "Unknown";
}

void SystemInfo::SetLanguageOverride(std::optional<eSystemLanguage> lang) {
    g_languageOverride = lang;
}

ePlatformKind SystemInfo::PlatformKind() {
    return g_platformOverride.value_or(ePlatformKind::Desktop);
}

void SystemInfo::SetPlatformKindOverride(std::optional<ePlatformKind> kind) {
    g_platformOverride = kind;
}

} // namespace engine
