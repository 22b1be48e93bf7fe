#include "ByteRange.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace contentserver {
namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Digits only: no sign, no spaces. A number too large for 64 bits reads as the largest
// one, which is beyond every body.
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool StartsWithBytesUnit(std::string_view header) {
    constexpr std::string_view unit = "bytes=";
    if (header.size() < unit.size()) {
        return false;
    }
    return std::equal(unit.begin(), unit.end(), header.begin(),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

} // namespace

ByteRange ResolveRange(std::string_view rangeHeader, std::uint64_t bodySize) {
    const ByteRange whole;
    const ByteRange unsatisfiable{eRangeKind::Unsatisfiable};

    rangeHeader = Trim(rangeHeader);
    if (!StartsWithBytesUnit(rangeHeader)) {
        return whole;
    }
    std::string_view rangeText = Trim(rangeHeader.substr(6));
    if (rangeText.find(',') != std::string_view::npos) {
        return whole;
    }
    const auto dash = rangeText.find('-');
    if (dash == std::string_view::npos) {
        return whole;
    }
    const std::string_view firstText = Trim(rangeText.substr(0, dash));
    const std::string_view lastText = Trim(rangeText.substr(dash + 1));

    if (firstText.empty()) {
        // "-N": the last N bytes.
        const auto suffix = ParseNumber(lastText);
        if (!suffix) {
            return whole;
        }
        if (*suffix == 0 || bodySize == 0) {
            return unsatisfiable;
        }
        const std::uint64_t length = std::min(*suffix, bodySize);
        return {eRangeKind::Partial, bodySize - length, bodySize - 1};
    }

    const auto first = ParseNumber(firstText);
    if (!first) {
        return whole;
    }
    std::uint64_t last = bodySize == 0 ? 0 : bodySize - 1;
    if (!lastText.empty()) {
        const auto askedLast = ParseNumber(lastText);
        if (!askedLast || *askedLast < *first) {
            return whole;
        }
        last = std::min(last, *askedLast);
    }
    if (*first >= bodySize) {
        return unsatisfiable;
    }
    return {eRangeKind::Partial, *first, last};
}

} // namespace contentserver
