#pragma once
// ContentOrigin: the root of the site a URL lives on, "http://host:8080/"
// for "http://host:8080/public/files/". The launcher points the public
// connectivity probe there when it is given a content server and no probe:
// the reader's content server is the site that has to answer.

#include <string>
#include <string_view>

namespace launcher {

// Scheme, host and port of an http or https URL, followed by "/"; empty
// for anything else.
std::string ContentOrigin(std::string_view url);

} // namespace launcher
