#pragma once
// ContentCheck: reads a content folder as the app reads it from its content
// server and reports every problem (see CheckReport): the catalogue
// "booksData.json" and its books' texts in Russian, Uzbek and English (and
// Japanese for a book with a Japanese title), the icons its addresses name
// (under the base URL, present, decodable by the app's own image decoder
// within the size it accepts, reported for every book and language that
// shows them; one far larger than the card is a warning), and the videos (plain file names, present,
// with one audio track per language in the order the app plays them: ru, uz,
// en, and jp for a book with a Japanese title, read with GStreamer).

#include "CheckReport.h"

#include <map>
#include <string>
#include <utility>

namespace publish {

struct CheckOptions {
    // The content server's base URL (icons and videos), ending in "/". Empty:
    // taken from the first book's Russian icon address.
    std::string baseUrl;
    // The catalogue to read instead of the folder's booksData.json (a build
    // checks its new catalogue before it replaces the served one).
    std::string catalogueFile;
    // Served name -> the file to read for it instead of the folder's own
    // (a build's copies of changed files, not yet in place).
    std::map<std::string, std::string> staged;
};

enum class eCheckStatus {
    Clean,        // exit status 0
    Problems,     // 1
    CouldNotRead, // 2: no folder, no readable catalogue file, no GStreamer
};

struct CheckOutcome {
    eCheckStatus status = eCheckStatus::CouldNotRead;
    CheckReport report;
    std::string error; // why the folder could not be read
};

class ContentCheck {
  public:
    static constexpr const char* kCatalogueFile = "booksData.json";

    // GStreamer must be initialised.
    static CheckOutcome Run(const std::string& folder, const CheckOptions& options = {});

    // The largest icon, in pixels a side, that the app decodes.
    static int LargestIconSide();
    // The largest size, width and height in pixels, at which the app draws
    // (and keeps) an icon.
    static std::pair<int, int> LargestDrawnIcon();

    // The name under which the app keeps an icon on the device: the address
    // without the base URL, up to and including its last ".", then "jpg".
    static std::string DeviceIconName(const std::string& iconUrl, const std::string& baseUrl);

    // A video or icon name that works as it stands both as a file name in a
    // flat folder and appended to the base URL: a plain file name without
    // spaces, control characters, "?", "#" or "%".
    static bool IsServableName(const std::string& name);
};

} // namespace publish
