// Case folding of the key-value tables on arbitrary bytes: folding twice
// changes nothing more, and ASCII text folds exactly as A-Z to a-z.

#include "Check.h"
#include "localization/KeyValueText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string folded = FoldCaseUtf8(text);
    FUZZ_CHECK(FoldCaseUtf8(folded) == folded);
    bool ascii = true;
    std::string lowered;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        ascii &= b < 0x80;
        lowered += (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : c;
    }
    if (ascii)
        FUZZ_CHECK(folded == lowered);
    return 0;
}
