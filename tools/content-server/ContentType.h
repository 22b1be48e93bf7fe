#pragma once

// The "Content-Type" the content server sends for a file, chosen by its extension
// (letter case ignored); unknown extensions are sent as application/octet-stream.

#include <string_view>

namespace contentserver {

std::string_view ContentTypeFor(std::string_view fileName);

} // namespace contentserver
