/*
 * Wraps text greedily: libunibreak marks where breaks may or must come, and WrapText adds the
 * segments between them to a line while it fits. A segment too wide by itself goes through
 * CutWord. Widths come from the caller's function and are taken without trailing blanks.
 */
#include "TextWrap.h"

#include <linebreak.h>
#include <utf8proc.h>

#include <mutex>

namespace publish {

namespace {

std::string TrimEnd(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// Cuts a word that is too wide into pieces that fit, one character at a time.
void CutWord(const std::string& word, double width, const MeasureText& measure,
             std::vector<std::string>& lines, std::string& rest) {
    std::string piece;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(word.data());
    const auto size = static_cast<utf8proc_ssize_t>(word.size());
    for (utf8proc_ssize_t at = 0; at < size;) {
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t n = utf8proc_iterate(bytes + at, size - at, &c);
        // Bytes that are not valid UTF-8 are taken one at a time, so the loop still moves on.
        if (n <= 0)
            n = 1;
        const std::string ch = word.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(n));
        // A piece holds at least one character, even one wider than the line.
        if (!piece.empty() && measure(TrimEnd(piece + ch)) > width) {
            lines.push_back(piece);
            piece.clear();
        }
        piece += ch;
        at += n;
    }
    rest = piece;
}

} // namespace

std::vector<std::string> WrapText(std::string_view text, double width, const MeasureText& measure,
                                  const char* language) {
    static std::once_flag once;
    std::call_once(once, [] { init_linebreak(); });

    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    std::vector<char> breaks(text.size());
    set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(text.data()), text.size(), language, breaks.data());

    std::string line;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char b = breaks[i];
        if (b != LINEBREAK_ALLOWBREAK && b != LINEBREAK_MUSTBREAK)
            continue;
        const std::string segment(text.substr(start, i + 1 - start));
        start = i + 1;
        // "a\n\nb" gives "a", an empty line and "b". The end of the text is marked as a forced
        // break too; leaving it out keeps trailing blanks from adding an empty line.
        const bool forced = b == LINEBREAK_MUSTBREAK && i + 1 < text.size();
        if (measure(TrimEnd(line + segment)) <= width) {
            line += segment;
        } else {
            if (!TrimEnd(line).empty())
                lines.push_back(TrimEnd(line));
            line.clear();
            // The last piece stays in `line`, so the next segment can still join it.
            if (measure(TrimEnd(segment)) > width)
                CutWord(segment, width, measure, lines, line);
            else
                line = segment;
        }
        if (forced) {
            lines.push_back(TrimEnd(line));
            line.clear();
        }
    }
    if (!TrimEnd(line).empty())
        lines.push_back(TrimEnd(line));
    return lines;
}

} // namespace publish
