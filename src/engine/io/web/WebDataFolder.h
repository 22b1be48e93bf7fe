#pragma once
// WebDataFolder: the data folder of the web build, "/data" in the page's
// in-memory file system, kept in the browser's IndexedDB by WebDataFolder.js
// (see there). Small files are loaded before main() runs; videos and the
// part files of their downloads are listed with their size and read from
// IndexedDB as their bytes are asked for (by the player through the page,
// and by fstream or stdio on a worker thread, which wait for them; a
// synchronous read on the main thread of bytes not in memory fails with
// EIO). Changes are stored soon after, each store one transaction, so a
// reload keeps a file's old or new content whole. DataFolder is kPath
// unless the launcher says otherwise (WebDataFolder.cpp is DataFolder's
// sibling); engine::Files works on it as on any folder. A write past the
// origin's storage quota fails with ENOSPC, and Files::FreeSpace tells what
// the quota leaves.

namespace engine {

class WebDataFolder {
  public:
    static constexpr const char* kPath = "/data";

    // False when the browser gives the page no storage: the folder then
    // lasts for this visit only.
    static bool IsPersistent();
    // Stores what changed now instead of a moment later (the page is about
    // to go away). Returns at once; the store completes on its own.
    static void Flush();
};

} // namespace engine
