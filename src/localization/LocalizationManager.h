#pragma once
// LocalizationManager: the app-wide singleton that holds the current
// language, the UI text table of that language (read from the shipped
// "Text/localizationText_*" assets) and the book text store (titles,
// subtitles, descriptions and icon URLs of every book in all four
// languages, keyed by BookID and tag).
//
// The language chosen in the dropdown is remembered in the data folder
// (LanguageSetting); the system language decides only while nothing is
// remembered. Labels that show UI texts follow a choice at once through
// languageChanged.

#include "catalogue/BookItem.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

enum class Language : std::int32_t { Russian = 1, Uzbek = 2, English = 3, Japanese = 4 };

// "Russian", "Uzbek", "English", "Japanese", or the number for other values.
std::string LanguageName(Language lang);

class LocalizationManager : public engine::Component {
  public:
    static LocalizationManager* Instance() { return s_instance.Get(); }

    Language CurrentLanguage() const { return m_currentLanguage; }
    bool IsReady() const { return m_isReady; }

    // The key's text in the current language, or missingTextString.
    std::string GetLocalizedUIText(const std::string& key) const;
    // Takes the value as the language as it is, without a range check;
    // remembers a language 1 to 4 for the next runs.
    void SelectLanguage(std::int32_t langIndex);
    // The language for this run, not remembered (the reader did not choose it).
    void UseLanguage(Language lang);
    // Raised after SelectLanguage has loaded the new table.
    engine::Event<> languageChanged;

    using BookTexts = std::array<std::string, 4>; // ru, uz, en, jp
    // Where a book's texts come from: the catalogue, or the books that ship
    // with the app, which hold only until the catalogue names the book.
    enum class eBookTextSource { Catalogue, Shipped };
    // The first add for a book ID wins; later adds for it change nothing,
    // except that the catalogue's texts replace a shipped book's.
    void AddLocalizedBooksData(const std::string& key_bookID, const std::string& key_title,
                               const LocalizedData& value_title, const std::string& key_subtitle,
                               const LocalizedData& value_subtitle, const std::string& key_description,
                               const LocalizedData& value_description, const std::string& key_icon,
                               const LocalizedData& value_icon,
                               eBookTextSource source = eBookTextSource::Catalogue);
    // The text in the current language (Russian for a language outside 1 to
    // 4), or missingTextString when the store lacks the book or the tag.
    std::string GetLocalizedBookData(const std::string& key_bookID, const std::string& key_tag) const;
    std::optional<BookTexts> GetAllLocalizedBookData(const std::string& key_bookID,
                                                     const std::string& key_tag) const;

    const std::string missingTextString = "Localized Text Not Found!";

    // The language dropdown has been shown in this run: when the language
    // screen opens again, it shows the current language, not its prompt.
    bool languageDropdownShown = false;

  private:
    void OnCreate() override;
    void SetDefaultLanguage();
    void SetLanguageAndLoadData(Language lang);
    void LoadLocalizedtext(const std::string& filename);

    static inline engine::Ref<LocalizationManager> s_instance;

    Language m_currentLanguage = Language::Russian;
    bool m_isReady = false;
    std::optional<std::unordered_map<std::string, std::string>> localizedUIText;
    std::optional<std::map<std::string, std::map<std::string, BookTexts>>> localizedBookText;
    std::set<std::string> m_shippedBookIDs; // held from the shipped books, not yet from the catalogue
};
