#pragma once
// VideoAddress: a printed code may be a web address of the app that names a
// video, "https://HOST/PATH/?v=NAME" (NAME percent-encoded), so that a
// phone's own camera opens the web app on it. The app's scanner reads such
// a code as NAME, but only when the address is of one of the app's own
// sites: an address of any other site names nothing and is never opened.
//
// A site is an origin: scheme, host and port ("https://books.example.org",
// "http://127.0.0.1:4000"). Hosts compare without case, a default port
// (80 for http, 443 for https) is the same as none, and an address with
// credentials before its host ("https://a@b/") is no site's.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VideoAddress {

// True for a text that starts as an http or https address (any case): such
// a code is an address and never a video name of its own.
bool IsAddress(std::string_view code);

// "scheme://host[:port]" of an http or https address, scheme and host in
// lower case and a default port left out; empty when `url` is not one.
std::string Origin(std::string_view url);

// The value of the address's "v" parameter, percent-decoded ("+" is a
// space, as a browser's form decoding has it); none when there is no "v",
// when it is given twice or is badly encoded.
std::optional<std::string> NameParameter(std::string_view address);

// The plain video name `address` carries, when it is an address of one of
// `sites` (origins, or addresses whose origin counts); none otherwise.
std::optional<std::string> VideoName(std::string_view address, const std::vector<std::string>& sites);

// The code a sheet prints for `name` on the web app at `appAddress`:
// "APP?v=NAME" (APP ending in "/" or a file name, without its own query or
// fragment), NAME with every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
std::string CodeFor(std::string_view appAddress, std::string_view name);

} // namespace VideoAddress
