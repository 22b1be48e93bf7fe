#pragma once
// The key=value text format of TextManager's files.
//
// Lines are separated by LF, CR or CRLF; a final line without a break counts.
// A line is a key, the first "=" and the value (which may be empty or hold
// more "="). Nothing is trimmed. A line without "=", or starting with it, is
// a format error (warned about with its line number, counting every line
// from 1) and skipped. Keys are stored case-folded (Unicode full case
// folding, so "Қ" and "қ", "Ş" and "ş", "ß" and "SS" are one key); a key
// seen again keeps its first value: the repeat is warned about and reading
// goes on.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct KeyValueText {
    std::unordered_map<std::string, std::string> entries; // case-folded key -> value as read
    std::vector<std::string> warnings;                    // one per faulty line, in line order
};

// Reads `text`; `fileName` names the file in the warnings.
KeyValueText ReadKeyValueText(std::string_view fileName, std::string_view text);

// Unicode full case folding of UTF-8 text (utf8proc); bytes that are not
// UTF-8 are kept as they are.
std::string FoldCaseUtf8(std::string_view text);
