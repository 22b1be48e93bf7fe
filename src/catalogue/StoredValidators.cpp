/*
 * Keeps an etag and a lastModified text per file name in memory, backed by one JSON file. Load
 * sets the path that Save writes to, so it comes first; Set and Remove change only the map until
 * Save is called.
 */
#include "catalogue/StoredValidators.h"

#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/io/JsonMapper.h"

void StoredValidators::Load(const std::string& folder) {
    m_path = engine::Files::PathJoin(folder, kFileName);
    // Cleared before the read, so a missing or unreadable file leaves no entries from an earlier
    // Load.
    m_entries.clear();
    const auto text = engine::Files::ReadAllText(m_path);
    if (!text)
        return;
    const auto json = engine::ParseJson(*text);
    if (!json || !json->is_object()) {
        engine::Log::Warning("The stored validators cannot be read; every file is fetched whole");
        return;
    }
    for (const auto& [name, value] : json->items()) {
        // A malformed entry is skipped alone and the rest still load.
        if (!value.is_object())
            continue;
        Entry e;
        if (auto it = value.find("etag"); it != value.end() && it->is_string())
            e.etag = it->get<std::string>();
        if (auto it = value.find("lastModified"); it != value.end() && it->is_string())
            e.lastModified = it->get<std::string>();
        if (!e.Empty())
            m_entries.emplace(name, std::move(e));
    }
}

std::optional<StoredValidators::Entry> StoredValidators::Get(const std::string& fileName) const {
    auto it = m_entries.find(fileName);
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

void StoredValidators::Set(const std::string& fileName, const Entry& entry) {
    // Storing an empty entry removes the name, so Get then returns nullopt.
    if (entry.Empty())
        m_entries.erase(fileName);
    else
        m_entries[fileName] = entry;
}

void StoredValidators::Remove(const std::string& fileName) {
    m_entries.erase(fileName);
}

bool StoredValidators::Save() const {
    if (m_path.empty())
        return false;
    engine::Json json = engine::Json::object();
    // Both keys are written even when one text is empty; Load reads that back as empty.
    for (const auto& [name, e] : m_entries)
        json[name] = {{"etag", e.etag}, {"lastModified", e.lastModified}};
    if (auto written = engine::Files::WriteAllText(m_path, json.dump(1)); !written) {
        engine::Log::Warning("The validators could not be stored: " + written.error);
        return false;
    }
    return true;
}
