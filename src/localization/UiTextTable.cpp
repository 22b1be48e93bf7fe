/*
 * Turns JSON text into key and value items through two MapFromJson overloads, one for the table
 * and one for an item.
 */
#include "localization/UiTextTable.h"

#include "engine/io/JsonMapper.h"

// File-local, in the records' own namespace so that MapJson finds them.
static bool MapFromJson(const engine::Json& v, LocalizationItem& out) {
    // The chain stops at the first member that fails, so out may be partly filled when this
    // returns false.
    return v.is_object() && engine::ReadText(v, "key", out.key) && engine::ReadText(v, "value", out.value);
}

static bool MapFromJson(const engine::Json& v, LocalizationData& out) {
    return v.is_object() && engine::ReadArray(v, "items", out.items, [](const engine::Json& el, auto& item) {
               return MapFromJson(el, item);
           });
}

std::optional<LocalizationData> ReadUiTextTable(std::string_view text) {
    return engine::MapJson<LocalizationData>(text);
}
