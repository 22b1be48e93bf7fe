#pragma once
// WebLocation: the page's own address and the reader's languages, as the
// browser has them (location.href, navigator.languages).

#include <string>
#include <vector>

namespace engine {

class WebLocation {
  public:
    // The page's whole address, query included.
    static std::string Href();
    // The browser's languages, preferred first ("ru-RU", "en").
    static std::vector<std::string> Languages();
};

} // namespace engine
