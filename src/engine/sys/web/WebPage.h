#pragma once
// WebPage: what the web launcher reads of the page it runs in.

#include <string>

namespace engine {

class WebPage {
  public:
    // The page's origin, "http://host:port" (no slash at the end).
    static std::string Origin();
    // The value of `name` in the page address's query ("?v=NAME"); empty when absent.
    static std::string QueryValue(const std::string& name);
    // The page gets touches (a phone or a tablet), not only a mouse.
    static bool HasTouch();
    // Says to the page's shell that the app runs (it takes down its loading
    // notice), or that it could not start, with the reason.
    static void ReportStarted();
    static void ReportFailed(const std::string& reason);
};

} // namespace engine
