// Lower-casing on arbitrary bytes. Every lowering keeps a character's
// encoded length and bytes that are not UTF-8 stay as they are, so the text
// keeps its length; lowering twice changes nothing more; ASCII outside A-Z
// is left alone.

#include "Check.h"
#include "localization/KeyValueText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string lower = LowerCaseUtf8(text);
    FUZZ_CHECK(lower.size() == text.size());
    FUZZ_CHECK(LowerCaseUtf8(lower) == lower);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80)
            FUZZ_CHECK(lower[i] == (b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : text[i]));
    }
    return 0;
}
