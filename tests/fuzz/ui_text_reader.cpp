// The UI text file reader on arbitrary text. Whatever reads as a table,
// written out again, reads back as the same entries in the same order.

#include "Check.h"
#include "localization/UiTextTable.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto table = ReadUiTextTable(text);
    if (!table)
        return 0;

    nlohmann::json items = nlohmann::json::array();
    for (const LocalizationItem& item : table->items)
        items.push_back({{"key", item.key}, {"value", item.value}});
    const auto again = ReadUiTextTable(nlohmann::json{{"items", items}}.dump());
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->items.size() == table->items.size());
    for (std::size_t i = 0; i < again->items.size(); ++i) {
        FUZZ_CHECK(again->items[i].key == table->items[i].key);
        FUZZ_CHECK(again->items[i].value == table->items[i].value);
    }
    return 0;
}
