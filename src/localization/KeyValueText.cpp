#include "localization/KeyValueText.h"

#include <utf8proc.h>

std::string FoldCaseUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    std::size_t i = 0;
    while (i < s.size()) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t len =
            utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(s.size() - i), &c);
        if (len <= 0) {
            // Not UTF-8 (a stray byte, an overlong form, a surrogate, a value
            // past U+10FFFF): kept as it is, so that decoding cannot turn it
            // into other bytes (an overlong "\n" into a real line feed).
            out += s[i++];
            continue;
        }
        // Full case folding of the one character, which may give several
        // ("\u00DF" -> "ss").
        utf8proc_int32_t folded[8];
        int boundClass = 0;
        const utf8proc_ssize_t n = utf8proc_decompose_char(c, folded, 8, UTF8PROC_CASEFOLD, &boundClass);
        if (n <= 0 || n > 8) {
            out.append(s.substr(i, static_cast<std::size_t>(len)));
        } else {
            for (utf8proc_ssize_t k = 0; k < n; ++k) {
                utf8proc_uint8_t encoded[4];
                const utf8proc_ssize_t m = utf8proc_encode_char(folded[k], encoded);
                out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(m));
            }
        }
        i += static_cast<std::size_t>(len);
    }
    return out;
}

KeyValueText ReadKeyValueText(std::string_view fileName, std::string_view text) {
    KeyValueText out;
    std::size_t pos = 0;
    int lineNumber = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view line =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos)
            pos = text.size();
        else
            pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        ++lineNumber;

        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            out.warnings.push_back("Format error in language file '" + std::string(fileName) + "' on line " +
                                   std::to_string(lineNumber) + ". Each line must be of format: key=value");
            continue;
        }
        const std::string_view key = line.substr(0, eq);
        std::string lowered = FoldCaseUtf8(key);
        if (out.entries.count(lowered)) {
            out.warnings.push_back("Duplicate key '" + std::string(key) + "' in language file '" +
                                   std::string(fileName) + "' detected.");
            continue;
        }
        out.entries.emplace(std::move(lowered), std::string(line.substr(eq + 1)));
    }
    return out;
}
