#pragma once
// ContentBuilder: writes a content folder from a manifest: the icons and the
// videos under their served names (finished videos copied, the others muxed
// when asked to), then the catalogue "booksData.json" with every icon
// address under the base URL. The catalogue is written last and atomically,
// so a folder that is being served never lists a file that is not there
// yet. Files already holding the same bytes are left alone (their dates and
// ETags stay); files of the folder that the manifest does not name are left
// as they are.

#include "Manifest.h"
#include "MediaProbe.h"

#include <string>
#include <vector>

namespace publish {

struct BuildOptions {
    std::string baseUrl; // http:// or https://; a missing final "/" is added
    bool mux = false;    // make the videos given as a picture and audio files
};

struct BuildResult {
    bool ok = false;
    std::vector<std::string> errors;
    int copied = 0;    // files written because they were new or changed
    int unchanged = 0; // files that already held the same bytes
    int muxed = 0;
};

class ContentBuilder {
  public:
    static BuildResult Build(const Manifest& manifest, const std::string& out, const BuildOptions& options,
                             MediaProbe& probe);

    // The base URL as the catalogue uses it (ending in "/"), or empty when
    // it is no http:// or https:// address with a host.
    static std::string NormalisedBaseUrl(const std::string& url);

    // The catalogue's text for a manifest: a JSON array of books with the
    // members the app reads, in its order.
    static std::string CatalogueText(const Manifest& manifest, const std::string& baseUrl);
};

} // namespace publish
