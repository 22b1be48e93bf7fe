#pragma once
// JsonMapper: fills plain records from JSON text by member name, on
// nlohmann/json, without exceptions. A record type T provides
//     bool MapFromJson(const engine::Json& value, T& out);
// (found by argument-dependent lookup) built from the Read* helpers below:
// a member that is absent gives the empty text or the empty array; a member
// of the wrong type, or text that is not well-formed JSON, maps to nothing.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using Json = nlohmann::json;

// The parsed value, or nothing when the text is not well-formed JSON.
inline std::optional<Json> ParseJson(std::string_view text) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

// Member `key` of object `obj` as text: absent or null -> "", string -> it,
// anything else -> false.
inline bool ReadText(const Json& obj, const char* key, std::string& out) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        out.clear();
        return true;
    }
    if (!it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

// Member `key` as an array whose elements map with `mapElement(const Json&, T&)`.
template <class T, class F>
bool ReadArray(const Json& obj, const char* key, std::vector<T>& out, F mapElement) {
    out.clear();
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return true;
    if (!it->is_array())
        return false;
    out.reserve(it->size());
    for (const Json& el : *it) {
        T item{};
        if (!mapElement(el, item))
            return false;
        out.push_back(std::move(item));
    }
    return true;
}

inline bool ReadTextArray(const Json& obj, const char* key, std::vector<std::string>& out) {
    return ReadArray(obj, key, out, [](const Json& el, std::string& s) {
        if (!el.is_string())
            return false;
        s = el.get<std::string>();
        return true;
    });
}

// Member `key` as a nested record: absent or null -> a default record.
template <class T> bool ReadRecord(const Json& obj, const char* key, T& out) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        out = T{};
        return true;
    }
    return MapFromJson(*it, out);
}

// Maps a whole text to a record, or nothing.
template <class T> std::optional<T> MapJson(std::string_view text) {
    auto j = ParseJson(text);
    if (!j)
        return std::nullopt;
    T out{};
    if (!MapFromJson(*j, out))
        return std::nullopt;
    return out;
}

} // namespace engine
