#include "localization/UiTextTable.h"

#include <simdjson.h>

namespace {

namespace dom = simdjson::dom;

// The last member named `name` (a name that repeats reads as its last
// value, as a JSON object with unique names would hold it), or nothing.
std::optional<dom::element> Member(dom::object obj, std::string_view name) {
    std::optional<dom::element> found;
    for (dom::key_value_pair field : obj)
        if (field.key == name)
            found = field.value;
    return found;
}

// Member `name` as text: absent or null read as "", a text as itself,
// anything else as no text at all.
bool ReadText(dom::object obj, std::string_view name, std::string& out) {
    out.clear();
    const auto v = Member(obj, name);
    if (!v || v->is_null())
        return true;
    std::string_view text;
    if (v->get_string().get(text))
        return false;
    out.assign(text);
    return true;
}

} // namespace

std::optional<LocalizationData> ReadUiTextTable(std::string_view text) {
    // The language screen reads its table before its first frame: a small
    // text, parsed at once into the table, nothing kept between reads.
    dom::parser parser;
    dom::element root;
    if (parser.parse(text.data(), text.size()).get(root))
        return std::nullopt;
    dom::object obj;
    if (root.get_object().get(obj))
        return std::nullopt;
    LocalizationData table;
    const auto items = Member(obj, "items");
    if (!items || items->is_null())
        return table;
    dom::array list;
    if (items->get_array().get(list))
        return std::nullopt;
    table.items.reserve(list.size());
    for (dom::element el : list) {
        dom::object item;
        if (el.get_object().get(item))
            return std::nullopt;
        LocalizationItem& out = table.items.emplace_back();
        if (!ReadText(item, "key", out.key) || !ReadText(item, "value", out.value))
            return std::nullopt;
    }
    return table;
}
