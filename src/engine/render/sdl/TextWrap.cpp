#include "engine/render/sdl/TextWrap.h"

#include <linebreak.h>
#include <utf8proc.h>

#include <mutex>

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

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\u3000';
}

// What a line's end drops besides spaces: separators that end a line by
// themselves and draw nothing.
bool IsTrailingBreak(char32_t c) {
    return c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Scripts written without spaces, with their punctuation.
bool IsCjk(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x30FF) ||
           (c >= 0x3100 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x2FFFF);
}

// Line-break class CJ (small kana, the prolonged sound mark): the strict
// rules, which Japanese books follow, never start a line with one.
// libunibreak applies the normal rules, which allow it.
bool IsConditionalJapaneseStarter(char32_t c) {
    switch (c) {
    case 0x3041:
    case 0x3043:
    case 0x3045:
    case 0x3047:
    case 0x3049:
    case 0x3063:
    case 0x3083:
    case 0x3085:
    case 0x3087:
    case 0x308E:
    case 0x3095:
    case 0x3096:
    case 0x30A1:
    case 0x30A3:
    case 0x30A5:
    case 0x30A7:
    case 0x30A9:
    case 0x30C3:
    case 0x30E3:
    case 0x30E5:
    case 0x30E7:
    case 0x30EE:
    case 0x30F5:
    case 0x30F6:
    case 0x30FC:
        return true;
    default:
        return (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF67 && c <= 0xFF70);
    }
}

// Where a sentence or a clause of text without spaces ends.
bool IsFullStopOrComma(char32_t c) {
    return c == U'、' || c == U'。' || c == U'，' || c == U'．' || c == U'！' || c == U'？';
}

bool IsHyphen(char32_t c) {
    return c == U'-' || c == 0x2010;
}

bool IsPunctuation(char32_t c) {
    const utf8proc_category_t cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return cat >= UTF8PROC_CATEGORY_PC && cat <= UTF8PROC_CATEGORY_PO;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty()) {
        // Walk back to the start of the last code point.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4)
            --start;
        std::size_t pos = start;
        const char32_t c = NextCodePoint(s, pos);
        if (pos != s.size() || !(IsSpace(c) || IsTrailingBreak(c)))
            break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

// Byte offsets where grapheme clusters of `s` start, and s.size() last.
std::vector<std::size_t> GraphemeStarts(std::string_view s) {
    std::vector<std::size_t> starts;
    utf8proc_int32_t state = 0;
    char32_t prev = 0;
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t at = pos;
        const char32_t c = NextCodePoint(s, pos);
        if (at == 0 || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                                        static_cast<utf8proc_int32_t>(c), &state))
            starts.push_back(at);
        prev = c;
    }
    starts.push_back(s.size());
    return starts;
}

// Cuts `line` short so that it and the ellipsis fit `width`.
std::string Ellipsize(std::string_view line, int width, const TextMeasure& measure) {
    std::string_view kept = TrimRight(line);
    if (width > 0) {
        const std::vector<std::size_t> starts = GraphemeStarts(kept);
        const auto fits = [&](std::size_t count) {
            return measure(std::string(TrimRight(kept.substr(0, starts[count]))) + std::string(kEllipsis)) <=
                   width;
        };
        // The most grapheme clusters that fit with the ellipsis, by halving.
        std::size_t lo = 0;
        std::size_t hi = starts.size() - 1;
        while (lo < hi) {
            const std::size_t mid = (lo + hi + 1) / 2;
            if (fits(mid))
                lo = mid;
            else
                hi = mid - 1;
        }
        kept = lo > 0 ? TrimRight(kept.substr(0, starts[lo])) : std::string_view{};
    }
    return std::string(kept) + std::string(kEllipsis);
}

enum class eBreak : char { None, Allowed, AfterHyphen, Mandatory };

// One paragraph (no '\n' inside) as code points with their byte offsets and
// the break opportunity after each.
class Paragraph {
  public:
    Paragraph(std::string_view text, const std::string& language) : m_text(text) {
        for (std::size_t pos = 0; pos < text.size();) {
            m_offsets.push_back(pos);
            m_cps.push_back(NextCodePoint(text, pos));
        }
        m_offsets.push_back(text.size());
        const std::size_t n = m_cps.size();
        m_breaks.assign(n, eBreak::None);
        m_graphemeStart.assign(n + 1, false);
        if (n == 0)
            return;
        static std::once_flag once;
        std::call_once(once, [] { init_linebreak(); });
        std::vector<utf32_t> utf32(m_cps.begin(), m_cps.end());
        std::vector<char> brks(n);
        set_linebreaks_utf32(utf32.data(), n, language.c_str(), brks.data());
        for (std::size_t i = 0; i < n; ++i) {
            if (brks[i] == LINEBREAK_MUSTBREAK)
                m_breaks[i] = eBreak::Mandatory;
            else if (brks[i] == LINEBREAK_ALLOWBREAK &&
                     !(i + 1 < n && IsConditionalJapaneseStarter(m_cps[i + 1])))
                m_breaks[i] = IsHyphen(m_cps[i]) ? eBreak::AfterHyphen : eBreak::Allowed;
        }
        m_breaks[n - 1] = eBreak::Mandatory; // the paragraph's end
        utf8proc_int32_t state = 0;
        for (std::size_t i = 0; i < n; ++i)
            m_graphemeStart[i] =
                i == 0 || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(m_cps[i - 1]),
                                                           static_cast<utf8proc_int32_t>(m_cps[i]), &state);
        m_graphemeStart[n] = true;
    }

    std::size_t Size() const { return m_cps.size(); }
    std::string_view Line(std::size_t from, std::size_t to) const {
        return TrimRight(m_text.substr(m_offsets[from], m_offsets[to] - m_offsets[from]));
    }

    // Line starts (code point indices) of the paragraph wrapped to `width`.
    std::vector<std::size_t> Wrap(int width, const TextMeasure& measure) const {
        std::vector<std::size_t> starts;
        const std::size_t n = Size();
        const auto fits = [&](std::size_t from, std::size_t to) { return measure(Line(from, to)) <= width; };
        std::size_t s = 0;
        while (s < n) {
            if (!starts.empty() && OnlySpacesFrom(s))
                break; // what is left would be an empty line
            starts.push_back(s);
            // The places the line may end, up to the first mandatory one.
            std::vector<std::size_t> ends;
            for (std::size_t i = s; i < n; ++i) {
                if (m_breaks[i] == eBreak::None)
                    continue;
                ends.push_back(i + 1);
                if (m_breaks[i] == eBreak::Mandatory)
                    break;
            }
            // A longer line is never narrower: the last end that fits is found
            // by halving, with a few measurements instead of one per end. Most
            // lines of a screen fit whole, so the longest end is tried first:
            // one measurement then.
            std::size_t lo = 0;
            std::size_t hi = ends.size();
            if (!ends.empty() && fits(s, ends.back()))
                lo = hi;
            else if (!ends.empty())
                --hi;
            while (lo < hi) {
                const std::size_t mid = (lo + hi) / 2;
                if (fits(s, ends[mid]))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            std::size_t end = kNone;
            if (lo == ends.size() && !ends.empty() && m_breaks[ends.back() - 1] == eBreak::Mandatory)
                end = ends.back(); // all of it fits, to the mandatory break
            for (std::size_t k = lo; end == kNone && k-- > 0;)
                if (m_breaks[ends[k] - 1] != eBreak::AfterHyphen)
                    end = ends[k];
            if (end == kNone && lo > 0)
                end = ends[lo - 1];
            if (end == kNone)
                end = CutAtGraphemes(s, width, measure);
            s = end;
        }
        if (starts.empty())
            starts.push_back(0);
        AvoidShortLastLine(starts, width, measure);
        return starts;
    }

  private:
    bool OnlySpacesFrom(std::size_t s) const {
        for (std::size_t i = s; i < Size(); ++i)
            if (!IsSpace(m_cps[i]) && !IsTrailingBreak(m_cps[i]))
                return false;
        return true;
    }

    std::size_t NextGrapheme(std::size_t i) const {
        do
            ++i;
        while (!m_graphemeStart[i]);
        return i;
    }

    // A run with no break that fits: as many grapheme clusters as fit, at
    // least one.
    std::size_t CutAtGraphemes(std::size_t s, int width, const TextMeasure& measure) const {
        std::vector<std::size_t> ends;
        for (std::size_t e = NextGrapheme(s); e <= Size(); e = e < Size() ? NextGrapheme(e) : Size() + 1)
            ends.push_back(e);
        // The first cluster always; after it as many as fit, by halving.
        std::size_t lo = 0;
        std::size_t hi = ends.size() - 1;
        while (lo < hi) {
            const std::size_t mid = (lo + hi + 1) / 2;
            if (measure(Line(s, ends[mid])) <= width)
                lo = mid;
            else
                hi = mid - 1;
        }
        return ends[lo];
    }

    int Letters(std::size_t from, std::size_t to) const {
        int letters = 0;
        for (std::size_t i = from; i < to; ++i)
            if (m_graphemeStart[i] && !IsSpace(m_cps[i]) && !IsPunctuation(m_cps[i]))
                ++letters;
        return letters;
    }

    // In text without spaces a last line of a few characters reads as torn
    // off ("ます", "か？"). Such a line takes more of the line before: from
    // its last punctuation mark (a comma or a full stop) when the rest then
    // fits, else as many characters as give it three, as long as the line
    // before keeps three.
    void AvoidShortLastLine(std::vector<std::size_t>& starts, int width, const TextMeasure& measure) const {
        constexpr int kMinLetters = 3;
        if (starts.size() < 2)
            return;
        const std::size_t n = Size();
        const std::size_t prev = starts[starts.size() - 2];
        const std::size_t last = starts.back();
        if (!IsCjk(m_cps[last - 1]) || !IsCjk(m_cps[last]))
            return;
        const int letters = Letters(last, n);
        if (letters >= kMinLetters && measure(Line(last, n)) * 4 >= width)
            return; // a line of its own
        for (std::size_t q = last - 1; q > prev; --q) {
            if (m_breaks[q - 1] != eBreak::Allowed || !IsFullStopOrComma(m_cps[q - 1]))
                continue;
            if (measure(Line(q, n)) > width)
                break;
            if (Letters(prev, q) >= kMinLetters) {
                starts.back() = q;
                return;
            }
        }
        if (letters >= kMinLetters)
            return;
        for (std::size_t q = last - 1; q > prev; --q) {
            if (m_breaks[q - 1] != eBreak::Allowed)
                continue;
            if (measure(Line(q, n)) > width)
                return;
            if (Letters(prev, q) < kMinLetters)
                return;
            if (Letters(q, n) >= kMinLetters) {
                starts.back() = q;
                return;
            }
        }
    }

    std::string_view m_text;
    std::vector<char32_t> m_cps;
    std::vector<std::size_t> m_offsets;
    std::vector<eBreak> m_breaks;
    std::vector<bool> m_graphemeStart;
};

} // namespace

std::string LanguageOfScript(std::string_view text) {
    bool cyrillic = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = NextCodePoint(text, pos);
        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
            (c >= 0xFF66 && c <= 0xFF9F))
            return "ja";
        if (c >= 0x0400 && c <= 0x04FF)
            cyrillic = true;
    }
    return cyrillic ? "ru" : "en";
}

std::vector<std::string> LayOutLines(std::string_view text, const TextBox& box, const TextMeasure& measure) {
    const std::string language = box.language.empty() ? LanguageOfScript(text) : box.language;
    const bool wrap = box.wrap == eTextWrap::Wrap && box.width > 0;
    const std::size_t limit = box.maxLines > 0 ? static_cast<std::size_t>(box.maxLines) : kNone;
    std::vector<std::string> lines;
    bool cut = false;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!para.empty() && para.back() == '\r')
            para.remove_suffix(1);
        if (wrap) {
            const Paragraph p(para, language);
            const std::vector<std::size_t> starts = p.Wrap(box.width, measure);
            for (std::size_t i = 0; i < starts.size(); ++i)
                lines.emplace_back(p.Line(starts[i], i + 1 < starts.size() ? starts[i + 1] : p.Size()));
        } else if (box.width > 0 && measure(para) > box.width) {
            lines.push_back(Ellipsize(para, box.width, measure));
        } else {
            lines.emplace_back(box.width > 0 ? TrimRight(para) : para);
        }
        if (lines.size() > limit) {
            cut = true;
            break;
        }
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    if (cut) {
        lines.resize(limit);
        if (!std::string_view(lines.back()).ends_with(kEllipsis))
            lines.back() = Ellipsize(lines.back(), box.width, measure);
    }
    return lines;
}

std::vector<std::string> WrapText(std::string_view text, int maxWidth, const TextMeasure& measure) {
    TextBox box;
    box.width = maxWidth;
    return LayOutLines(text, box, measure);
}

} // namespace engine
