#pragma once
// The app's UI texts as the tests expect them: a key in the current
// language, and the lead-in of an error message box.

#include "app/MessageBox.h"
#include "localization/LocalizationManager.h"

#include <string>

// The UI text of `key` in the current language (empty before the
// LocalizationManager exists).
inline std::string T(const std::string& key) {
    auto* loc = LocalizationManager::Instance();
    return loc ? loc->GetLocalizedUIText(key) : std::string();
}

// How an error box's message starts while `doing` failed: T("error") and
// the lead-in " while " + doing + ": " in the current language, e.g.
// ErrorWhile("downloading video") + "HTTP/1.1 404 Not Found".
inline std::string ErrorWhile(const std::string& doing) {
    return T("error") + LocalizedMessageAddOn(" while " + doing + ": ");
}

// How the one box about the icons of a load that could not be fetched
// starts: their count in the current language, then a line break before
// the first transfer's own text.
inline std::string IconsNotLoaded(int count) {
    std::string text = T("icons_not_loaded_text");
    if (const auto at = text.find("{0}"); at != std::string::npos)
        text.replace(at, 3, std::to_string(count));
    return text + "\n";
}

inline bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}
