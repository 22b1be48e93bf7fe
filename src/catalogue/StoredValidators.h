#pragma once
// StoredValidators: what the content server said identifies the version of
// each file the device keeps a copy of (its ETag and Last-Modified), so that
// a refresh can ask for the file only if it changed (If-None-Match,
// If-Modified-Since). Kept as one small JSON file in the device content
// folder, ".validators.json", keyed by the copy's file name, and replaced
// whole (atomically) on every change, so a killed app leaves the old or the
// new table. A missing or unreadable table is an empty one: every file is
// then simply fetched whole.

#include <map>
#include <optional>
#include <string>

class StoredValidators {
  public:
    static constexpr const char* kFileName = ".validators.json";

    struct Entry {
        std::string etag;
        std::string lastModified;
        bool Empty() const { return etag.empty() && lastModified.empty(); }
    };

    // Reads the table of `folder` (a device content folder path).
    void Load(const std::string& folder);
    std::optional<Entry> Get(const std::string& fileName) const;
    // An empty entry removes the file's validators.
    void Set(const std::string& fileName, const Entry& entry);
    void Remove(const std::string& fileName);
    // Writes the table; false (logged) when it cannot be written.
    bool Save() const;

  private:
    std::string m_path;
    std::map<std::string, Entry> m_entries;
};
