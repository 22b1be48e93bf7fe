#pragma once
// The app's UI texts as the tests expect them: a key in the current
// language, and the lead-in of an error message box.

#include "localization/LocalizationManager.h"

#include <string>

// The UI text of `key` in the current language (empty before the
// LocalizationManager exists).
inline std::string T(const std::string& key) {
    auto* loc = LocalizationManager::Instance();
    return loc ? loc->GetLocalizedUIText(key) : std::string();
}

// How an error box's message starts while `doing` failed: T("error") +
// " while " + doing + ": ", e.g. ErrorWhile("downloading video") + "HTTP/1.1 404 Not Found".
inline std::string ErrorWhile(const std::string& doing) {
    return T("error") + " while " + doing + ": ";
}

inline bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}
