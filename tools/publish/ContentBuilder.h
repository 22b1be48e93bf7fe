#pragma once
// ContentBuilder: writes a content folder from a manifest: the icons and the
// videos under their served names (finished videos copied, the others muxed
// when asked to), then the catalogue "booksData.json" with every icon
// address under the base URL.
//
// Nothing goes live before the result checks clean: new and changed files
// are written beside their served names, the new catalogue beside the
// served one, and the folder is checked as it would be with them in place.
// Only then are they renamed into place, the catalogue last, so a folder
// that is being served never lists a file that is not there yet; with
// problems the staged files are removed and the folder is as it was. Files
// already holding the same bytes are left alone (their dates and ETags
// stay); files of the folder that the new catalogue does not name are left
// as they are, and listed.
//
// A folder that already serves a catalogue keeps the books the manifest
// does not have only when asked to (eCatalogueMode::Add; a manifest book
// replaces the served book with its English title or one of its served
// names), loses them only when asked to (Replace), and otherwise is not
// built at all, with the books that would go named.

#include "CheckReport.h"
#include "ContentCheck.h"
#include "Manifest.h"
#include "MediaProbe.h"

#include <string>
#include <vector>

namespace publish {

enum class eCatalogueMode {
    Refuse,  // a served catalogue with books the manifest lacks: build nothing
    Add,     // keep the served books the manifest does not replace
    Replace, // the manifest is the whole new catalogue
};

struct BuildOptions {
    std::string baseUrl; // http:// or https://; a missing final "/" is added
    bool mux = false;    // make the videos given as a picture and audio files
    eCatalogueMode mode = eCatalogueMode::Refuse;
    // A changed video or icon under a name the served catalogue lists is
    // published under a new name ("fox_01_v2.mp4") instead of in place.
    bool renameChanged = false;
};

struct BuildResult {
    bool ok = false;                 // built and checked; false: nothing was touched (see errors)
    bool published = false;          // the check passed and the new catalogue is in place
    std::vector<std::string> errors; // why it was not built
    std::vector<std::string> notes;  // what the publisher should know besides the check
    CheckOutcome check;              // the check of the result (with the build's own warnings)
    int books = 0;                   // in the new catalogue
    int kept = 0;                    // served books kept (eCatalogueMode::Add)
    int copied = 0;                  // files written because they were new or changed
    int unchanged = 0;               // files that already held the same bytes
    int muxed = 0;
    std::vector<std::string> dropped; // served books the build would drop (a refusal), or dropped
    std::vector<std::string> orphans; // files of the folder the new catalogue names nowhere
    std::vector<std::string> renamed; // "old -> new" served names (renameChanged)
};

class ContentBuilder {
  public:
    // GStreamer must be initialised.
    static BuildResult Build(const Manifest& manifest, const std::string& out, const BuildOptions& options,
                             MediaProbe& probe);

    // The base URL as the catalogue uses it (ending in "/"), or empty when
    // it is no http:// or https:// address with a host.
    static std::string NormalisedBaseUrl(const std::string& url);

    // The catalogue's text for a manifest: a JSON array of books with the
    // members the app reads, in its order.
    static std::string CatalogueText(const Manifest& manifest, const std::string& baseUrl);

    // "fox_01_v2.mp4" for "fox_01.mp4", "fox_01_v3.mp4" for "fox_01_v2.mp4".
    static std::string NextVersionName(const std::string& name);
};

} // namespace publish
