#pragma once
// The UI text file of one language: a JSON object whose "items" array holds
// {"key", "value"} entries in file order. Absent members read as empty;
// members of another type, or text that is not well-formed JSON, give no
// table at all.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LocalizationItem {
    std::string key;
    std::string value;
};

struct LocalizationData {
    std::vector<LocalizationItem> items;
};

// The file's entries in file order, or nothing when the text is not a UI
// text table.
std::optional<LocalizationData> ReadUiTextTable(std::string_view text);
