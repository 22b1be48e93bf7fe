/*
 * Reads and writes the "language" member of the settings file, and converts between Language
 * values and their two-letter codes. Read and Write both do nothing while the data folder has no
 * path, so that path must be set first. Write merges the code into the object already in the file,
 * and Read passes the stored text through FromCode, so an unknown code counts as nothing
 * remembered.
 */
#include "localization/LanguageSetting.h"

#include "engine/io/DataFolder.h"
#include "engine/io/Files.h"
#include "engine/io/JsonMapper.h"
#include "localization/LocalizationManager.h"

#include <simdjson.h>

namespace {
std::string SettingsPath() {
    return engine::Files::PathJoin(engine::DataFolder::Path().string(), LanguageSetting::kFileName);
}
} // namespace

std::string LanguageSetting::Code(Language lang) {
    switch (lang) {
    case Language::Russian:
        return "ru";
    case Language::Uzbek:
        return "uz";
    case Language::English:
        return "en";
    case Language::Japanese:
        return "ja";
    }
    // Reached for a value that is not one of the enumerators, such as a raw 0 or 7 cast to
    // Language; Write takes the empty code as nothing to store.
    return {};
}

std::optional<Language> LanguageSetting::FromCode(const std::string& code) {
    if (code == "ru")
        return Language::Russian;
    if (code == "uz")
        return Language::Uzbek;
    if (code == "en")
        return Language::English;
    if (code == "ja" || code == "jp")
        return Language::Japanese;
    return std::nullopt;
}

std::optional<Language> LanguageSetting::Read() {
    if (engine::DataFolder::Path().empty())
        return std::nullopt;
    const auto text = engine::Files::ReadAllText(SettingsPath());
    if (!text)
        return std::nullopt;
    // Read before the first screen: simdjson, which the app's start has
    // at hand, rather than the writer's JSON library.
    simdjson::dom::parser parser;
    simdjson::dom::object settings;
    // The simdjson get() returns an error code, zero on success, so a true condition means
    // malformed JSON or a root that is not an object.
    if (parser.parse(text->data(), text->size()).get_object().get(settings))
        return std::nullopt;
    std::optional<simdjson::dom::element> language; // the last one when the name repeats
    for (simdjson::dom::key_value_pair field : settings)
        if (field.key == "language")
            language = field.value;
    std::string_view code;
    if (!language || language->is_null() || language->get_string().get(code))
        return std::nullopt;
    // The view points into the parser's memory, so the code is copied before the parser goes.
    return FromCode(std::string(code));
}

bool LanguageSetting::Write(Language lang, std::string* error) {
    const std::string code = Code(lang);
    if (code.empty() || engine::DataFolder::Path().empty())
        return true; // nothing to remember
    const std::string path = SettingsPath();
    // Other members of the file stay as they are.
    engine::Json settings = engine::Json::object();
    // An absent, malformed or non-object file leaves `settings` as the empty object, and the write
    // then replaces that file.
    if (const auto text = engine::Files::ReadAllText(path))
        if (auto old = engine::ParseJson(*text); old && old->is_object())
            settings = std::move(*old);
    settings["language"] = code;
    const engine::FileResult written = engine::Files::WriteAllText(path, settings.dump(2) + "\n");
    if (!written && error)
        *error = written.error;
    return written.ok;
}
