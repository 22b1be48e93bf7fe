#pragma once
// TextWrap: breaks a text into lines that fit a width, at the places the
// Unicode line breaking rules (UAX #14, through libunibreak) allow: between
// words, after hyphens, between Japanese characters. A word that is wider
// than a line on its own (a long file name) is cut between characters.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace publish {

using MeasureText = std::function<double(std::string_view)>;

// `language`: an ISO 639-1 code ("ja", "ru", ...) that tunes the rules, or null.
std::vector<std::string> WrapText(std::string_view text, double width, const MeasureText& measure,
                                  const char* language = nullptr);

} // namespace publish
