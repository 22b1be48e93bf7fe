/*
 * Wraps the bc_page functions in C++ types: returned strings are copied and freed, and the start
 * outcome goes out as a flag plus reason.
 */
#include "engine/sys/web/WebPage.h"

#include <cstdlib>
#include <memory>

extern "C" {
char* bc_page_origin();
char* bc_page_query_value(const char* name);
void bc_page_report(int started, const char* reason);
int bc_page_has_touch();
}

namespace engine {

namespace {

std::string Take(char* text) {
    // The buffer must come from malloc, since std::free releases it on return.
    const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return text ? std::string(text) : std::string();
}

} // namespace

std::string WebPage::Origin() {
    return Take(bc_page_origin());
}

std::string WebPage::QueryValue(const std::string& name) {
    // Null and an empty value both reach the caller as "".
    return Take(bc_page_query_value(name.c_str()));
}

bool WebPage::HasTouch() {
    return bc_page_has_touch() != 0;
}

void WebPage::ReportStarted() {
    bc_page_report(1, "");
}

void WebPage::ReportFailed(const std::string& reason) {
    bc_page_report(0, reason.c_str());
}

} // namespace engine
