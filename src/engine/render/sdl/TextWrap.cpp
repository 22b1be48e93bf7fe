#include "engine/render/sdl/TextWrap.h"

namespace engine {

char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + static_cast<std::size_t>(extra) >= s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char b = byte(pos + static_cast<std::size_t>(i));
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past the Unicode range.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++pos;
        return 0xFFFD;
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return cp;
}

namespace {

bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\u3000';
}

// Scripts written without spaces: a line may break between any two of their
// characters.
bool IsCjk(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x30FF) ||
           (c >= 0x3100 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x2FFFF);
}

// Characters that must not start a line (closing marks, small kana).
bool NoBreakBefore(char32_t c) {
    static constexpr std::u32string_view kSet =
        U"、。，．・：；！？）」』】〕〉》〙〗ー々ゝゞぁぃぅぇぉっゃゅょゎ"
        U"ァィゥェォッャュョヮヵヶ…‥,.!?:;)]}%";
    return kSet.find(c) != std::u32string_view::npos;
}

// Characters that must not end a line (opening marks).
bool NoBreakAfter(char32_t c) {
    static constexpr std::u32string_view kSet = U"「『（【〔〈《〘〖([{";
    return kSet.find(c) != std::u32string_view::npos;
}

bool BreakBetween(char32_t a, char32_t b) {
    if (IsSpace(b))
        return false;
    if (IsSpace(a))
        return true;
    if (NoBreakBefore(b) || NoBreakAfter(a))
        return false;
    // After the hyphen of a compound word ("well-|known"), not before a number ("-5").
    if (a == U'-' && ((b >= U'A' && b <= U'Z') || (b >= U'a' && b <= U'z') || (b >= 0xC0 && !IsCjk(b))))
        return true;
    return IsCjk(a) || IsCjk(b);
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty()) {
        if (s.back() == ' ' || s.back() == '\t') {
            s.remove_suffix(1);
        } else if (s.size() >= 3 && s.substr(s.size() - 3) == "\u3000") {
            s.remove_suffix(3);
        } else {
            break;
        }
    }
    return s;
}

// The pieces of a paragraph between break opportunities, each with the
// spaces that follow it.
std::vector<std::string_view> Units(std::string_view para) {
    std::vector<std::string_view> units;
    std::size_t start = 0;
    std::size_t pos = 0;
    char32_t prev = 0;
    bool first = true;
    while (pos < para.size()) {
        const std::size_t at = pos;
        const char32_t c = NextCodePoint(para, pos);
        if (!first && BreakBetween(prev, c)) {
            units.push_back(para.substr(start, at - start));
            start = at;
        }
        prev = c;
        first = false;
    }
    if (start < para.size())
        units.push_back(para.substr(start));
    return units;
}

void WrapParagraph(std::string_view para, int maxWidth, const TextMeasure& measure,
                   std::vector<std::string>& out) {
    std::string line;
    for (std::string_view unit : Units(para)) {
        std::string trial = line;
        trial += unit;
        if (line.empty() || measure(TrimRight(trial)) <= maxWidth) {
            line = std::move(trial);
        } else {
            out.emplace_back(TrimRight(line));
            line = std::string(unit);
        }
        // A unit wider than a whole line: break it between code points.
        while (measure(TrimRight(line)) > maxWidth) {
            std::string_view rest = line;
            std::size_t cut = 0;
            std::size_t pos = 0;
            NextCodePoint(rest, pos); // at least one code point per line
            cut = pos;
            while (pos < rest.size()) {
                std::size_t next = pos;
                NextCodePoint(rest, next);
                if (measure(TrimRight(rest.substr(0, next))) > maxWidth)
                    break;
                cut = pos = next;
            }
            if (cut >= TrimRight(rest).size())
                break; // only trailing spaces are left over
            out.emplace_back(TrimRight(rest.substr(0, cut)));
            line = std::string(rest.substr(cut));
        }
    }
    out.emplace_back(TrimRight(line));
}

} // namespace

std::vector<std::string> WrapText(std::string_view text, int maxWidth, const TextMeasure& measure) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!para.empty() && para.back() == '\r')
            para.remove_suffix(1);
        if (maxWidth > 0)
            WrapParagraph(para, maxWidth, measure, lines);
        else
            lines.emplace_back(para);
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

} // namespace engine
