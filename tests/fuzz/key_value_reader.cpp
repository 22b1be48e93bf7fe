// The key=value reader on arbitrary bytes. Every line gives either one
// entry or one warning; stored keys are lower-cased, non-empty and hold no
// "=" or line break; values hold no line break; format warnings name their
// lines in increasing order.

#include "Check.h"
#include "localization/KeyValueText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kFile = "text_fuzz.txt";

// Lines ended by LF, CR or CRLF, plus a final line without a break.
std::size_t CountLines(std::string_view text) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r')
        ++lines;
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const KeyValueText read = ReadKeyValueText(kFile, text);

    FUZZ_CHECK(read.entries.size() + read.warnings.size() == CountLines(text));
    for (const auto& [key, value] : read.entries) {
        FUZZ_CHECK(!key.empty());
        FUZZ_CHECK(key.find_first_of("=\r\n") == std::string::npos);
        FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(FoldCaseUtf8(key) == key);
    }

    const std::string formatPrefix = "Format error in language file '" + std::string(kFile) + "' on line ";
    const std::string formatSuffix = ". Each line must be of format: key=value";
    const std::string duplicateSuffix = "' in language file '" + std::string(kFile) + "' detected.";
    unsigned long lastLine = 0;
    for (const std::string& w : read.warnings) {
        if (w.rfind(formatPrefix, 0) == 0) {
            FUZZ_CHECK(w.size() > formatPrefix.size() + formatSuffix.size());
            FUZZ_CHECK(w.compare(w.size() - formatSuffix.size(), formatSuffix.size(), formatSuffix) == 0);
            const unsigned long line = std::stoul(w.substr(formatPrefix.size()));
            FUZZ_CHECK(line > lastLine);
            lastLine = line;
        } else {
            FUZZ_CHECK(w.rfind("Duplicate key '", 0) == 0);
            FUZZ_CHECK(
                w.size() >= duplicateSuffix.size() &&
                w.compare(w.size() - duplicateSuffix.size(), duplicateSuffix.size(), duplicateSuffix) == 0);
        }
    }
    FUZZ_CHECK(lastLine <= CountLines(text));
    return 0;
}
