#include "localization/KeyValueText.h"

namespace {

char32_t LowerCodePoint(char32_t c) {
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32; // Latin-1 capitals
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return c + 32; // Greek
    if (c >= 0x410 && c <= 0x42F)
        return c + 32; // Cyrillic А..Я
    if (c >= 0x400 && c <= 0x40F)
        return c + 80; // Cyrillic Ѐ..Џ
    return c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string LowerCaseUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
            out += s[i++]; // not UTF-8: kept as it is
            continue;
        }
        char32_t c = len == 1 ? b : (b & (0x7F >> len));
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            ok &= (cb & 0xC0) == 0x80;
            c = (c << 6) | (cb & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not
        // UTF-8 either: decoding them would turn them into other bytes (an
        // overlong "\n" into a real line feed).
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && c >= kSmallest[len] && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
        if (!ok) {
            out += s[i++]; // not UTF-8: kept as it is
            continue;
        }
        AppendUtf8(out, LowerCodePoint(c));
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
        std::string lowered = LowerCaseUtf8(key);
        if (out.entries.count(lowered)) {
            out.warnings.push_back("Duplicate key '" + std::string(key) + "' in language file '" +
                                   std::string(fileName) + "' detected.");
            continue;
        }
        out.entries.emplace(std::move(lowered), std::string(line.substr(eq + 1)));
    }
    return out;
}
