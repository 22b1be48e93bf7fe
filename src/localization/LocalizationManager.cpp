/*
 * Picks the language at creation, loads its UI text table and answers lookups of UI texts and book
 * texts. The language comes from the remembered setting, or else from the system language. Each
 * change of language first sets m_currentLanguage, then reloads the table, and lastly raises
 * languageChanged, so listeners read the new texts. Book texts are held in all four languages at
 * once, so a change of language needs no reload of them.
 */
#include "localization/LocalizationManager.h"

#include "app/AppSingleton.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/io/TextAssets.h"
#include "engine/sys/SystemInfo.h"
#include "localization/LanguageSetting.h"
#include "localization/UiTextTable.h"

using engine::Log;

std::string LanguageName(Language lang) {
    switch (lang) {
    case Language::Russian:
        return "Russian";
    case Language::Uzbek:
        return "Uzbek";
    case Language::English:
        return "English";
    case Language::Japanese:
        return "Japanese";
    }
    // Numbers outside the enum can get here because SelectLanguage casts its argument unchecked; 7
    // is logged as "7".
    return std::to_string(static_cast<std::int32_t>(lang));
}

void LocalizationManager::OnCreate() {
    Log::Info("LocalizationManager is being created");
    // Only the instance that wins the claim loads a table.
    if (ClaimAppSingleton(s_instance, *this))
        SetDefaultLanguage();
}

void LocalizationManager::SetDefaultLanguage() {
    using engine::eSystemLanguage;
    // A remembered choice goes before the system language, which is not asked at all in that case.
    if (const auto remembered = LanguageSetting::Read()) {
        m_currentLanguage = *remembered;
        Log::Info("Default language is " + LanguageName(m_currentLanguage) + " (chosen before)");
        SetLanguageAndLoadData(m_currentLanguage);
        return;
    }
    switch (engine::SystemInfo::SystemLanguage()) {
    case eSystemLanguage::English:
        m_currentLanguage = Language::English;
        break;
    case eSystemLanguage::Japanese:
        m_currentLanguage = Language::Japanese;
        break;
    case eSystemLanguage::Russian:
        m_currentLanguage = Language::Russian;
        break;
    case eSystemLanguage::Unknown:
        m_currentLanguage = Language::Uzbek;
        break;
    // A system language that is known but not offered, German for example, gets Russian, while
    // Unknown gets Uzbek.
    default:
        m_currentLanguage = Language::Russian;
        break;
    }
    Log::Info("Default language is " + LanguageName(m_currentLanguage));
    SetLanguageAndLoadData(m_currentLanguage);
}

// The path follows m_currentLanguage and the argument is not read, so callers must assign the
// member before the call. A value outside 1 to 4 loads the Russian table while m_currentLanguage
// keeps that value.
void LocalizationManager::SetLanguageAndLoadData(Language) {
    std::string path;
    switch (m_currentLanguage) {
    case Language::Uzbek:
        path = "Text/localizationText_uz";
        break;
    case Language::English:
        path = "Text/localizationText_en";
        break;
    case Language::Japanese:
        path = "Text/localizationText_jp";
        break;
    default:
        path = "Text/localizationText_ru";
        break;
    }
    LoadLocalizedtext(path);
    Log::Info("Current language: " + LanguageName(m_currentLanguage));
}

void LocalizationManager::LoadLocalizedtext(const std::string& filename) {
    if (!localizedUIText)
        localizedUIText.emplace();
    // Cleared before loading, so after a failed load no text of the former language is left and
    // lookups give missingTextString.
    localizedUIText->clear();
    if (auto text = engine::TextAssets::Load(filename)) {
        if (auto data = ReadUiTextTable(*text)) {
            // emplace does not overwrite, so when a key repeats in the file its first value is
            // kept.
            for (auto& item : data->items)
                localizedUIText->emplace(item.key, item.value);
        } else {
            Log::Warning("UI text asset '" + filename + "' is not a valid UI text table");
        }
    } else {
        Log::Warning("UI text asset '" + filename + "' not found");
    }
    // Set after a failed load too: ready means that loading was tried, not that texts were found.
    m_isReady = true;
}

std::string LocalizationManager::GetLocalizedUIText(const std::string& key) const {
    if (localizedUIText) {
        auto it = localizedUIText->find(key);
        if (it != localizedUIText->end())
            return it->second;
    }
    return missingTextString;
}

void LocalizationManager::SelectLanguage(std::int32_t langIndex) {
    m_currentLanguage = static_cast<Language>(langIndex);
    Log::Info("Language selected: " + LanguageName(m_currentLanguage));
    SetLanguageAndLoadData(m_currentLanguage);
    std::string error;
    // Write also returns true for a value outside 1 to 4, which it does not store, so the warning
    // appears only when the file could not be written. The new language holds for this run either
    // way.
    if (!LanguageSetting::Write(m_currentLanguage, &error))
        Log::Warning("The chosen language is not remembered for the next start: " + error);
    languageChanged.Invoke();
}

// Listeners are told here as well, so labels change just as after SelectLanguage; only the write
// to the settings file is left out.
void LocalizationManager::UseLanguage(Language lang) {
    m_currentLanguage = lang;
    SetLanguageAndLoadData(m_currentLanguage);
    languageChanged.Invoke();
}

void LocalizationManager::AddLocalizedBooksData(
    const std::string& key_bookID, const std::string& key_title, const LocalizedData& value_title,
    const std::string& key_subtitle, const LocalizedData& value_subtitle, const std::string& key_description,
    const LocalizedData& value_description, const std::string& key_icon, const LocalizedData& value_icon,
    eBookTextSource source) {
    if (!localizedBookText)
        localizedBookText.emplace();
    // Say "b1" is added as Shipped, then twice as Catalogue. The first catalogue add finds "b1" in
    // m_shippedBookIDs, takes it out and replaces the texts; the second finds it gone, so erase
    // gives 0 and the add is dropped. A Shipped add for a book already held stops at the source
    // test and leaves the set untouched.
    if (localizedBookText->count(key_bookID)) {
        // A shipped book is a book like the others once the catalogue names it.
        if (source != eBookTextSource::Catalogue || m_shippedBookIDs.erase(key_bookID) == 0)
            return;
        localizedBookText->erase(key_bookID);
    } else if (source == eBookTextSource::Shipped) {
        m_shippedBookIDs.insert(key_bookID);
    }
    // The order ru, uz, en, jp must match the Language values 1 to 4, because GetLocalizedBookData
    // indexes the array with the value less one.
    auto four = [](const LocalizedData& d) { return BookTexts{d.ru, d.uz, d.en, d.jp}; };
    std::map<std::string, BookTexts> tags;
    tags.emplace(key_title, four(value_title));
    tags.emplace(key_subtitle, four(value_subtitle));
    tags.emplace(key_description, four(value_description));
    // Russian, Uzbek and English share one icon; Japanese has its own.
    tags.emplace(key_icon, BookTexts{value_icon.ru, value_icon.ru, value_icon.ru, value_icon.jp});
    localizedBookText->emplace(key_bookID, std::move(tags));
}

std::string LocalizationManager::GetLocalizedBookData(const std::string& key_bookID,
                                                      const std::string& key_tag) const {
    auto texts = GetAllLocalizedBookData(key_bookID, key_tag);
    if (!texts)
        return missingTextString;
    int lang = static_cast<int>(m_currentLanguage);
    if (lang < 1 || lang > 4)
        lang = static_cast<int>(Language::Russian); // as the UI text table falls back
    // Japanese, 4, reads index 3; the range check above keeps the index within 0 to 3.
    return (*texts)[static_cast<std::size_t>(lang - 1)];
}

std::optional<LocalizationManager::BookTexts>
LocalizationManager::GetAllLocalizedBookData(const std::string& key_bookID,
                                             const std::string& key_tag) const {
    if (!localizedBookText)
        return std::nullopt;
    auto book = localizedBookText->find(key_bookID);
    if (book == localizedBookText->end())
        return std::nullopt;
    auto tag = book->second.find(key_tag);
    if (tag == book->second.end())
        return std::nullopt;
    return tag->second;
}
