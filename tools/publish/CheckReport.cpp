#include "CheckReport.h"

#include <algorithm>

namespace publish {

namespace {

std::string Where(const Finding& f) {
    std::string where = "booksData.json";
    if (f.book >= 0) {
        where += "[" + std::to_string(f.book) + "]";
        if (!f.title.empty())
            where += " \"" + f.title + "\"";
    }
    if (!f.member.empty())
        where += " " + f.member;
    return where;
}

nlohmann::ordered_json FindingJson(const Finding& f) {
    nlohmann::ordered_json j;
    j["book"] = f.book >= 0 ? nlohmann::ordered_json(f.book) : nlohmann::ordered_json(nullptr);
    j["title"] = f.title;
    j["member"] = f.member;
    j["message"] = f.message;
    return j;
}

std::string Plural(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

void CheckReport::Problem(int book, std::string title, std::string member, std::string message) {
    findings.push_back({eSeverity::Problem, book, std::move(title), std::move(member), std::move(message)});
}

void CheckReport::Warning(int book, std::string title, std::string member, std::string message) {
    findings.push_back({eSeverity::Warning, book, std::move(title), std::move(member), std::move(message)});
}

int CheckReport::ProblemCount() const {
    return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                          [](const Finding& f) { return f.severity == eSeverity::Problem; }));
}

int CheckReport::WarningCount() const {
    return static_cast<int>(findings.size()) - ProblemCount();
}

std::string CheckReport::Text() const {
    std::string out;
    for (const Finding& f : findings) {
        out += f.severity == eSeverity::Problem ? "problem: " : "warning: ";
        out += Where(f) + ": " + f.message + "\n";
    }
    out += folder + ": " + Plural(books, "book", "books") + ", " + Plural(videos, "video", "videos") + ", " +
           Plural(icons, "icon", "icons");
    if (!baseUrl.empty())
        out += " under " + baseUrl;
    out += ": ";
    if (findings.empty())
        out += "clean";
    else
        out += Plural(ProblemCount(), "problem", "problems") + ", " +
               Plural(WarningCount(), "warning", "warnings");
    out += "\n";
    return out;
}

nlohmann::ordered_json CheckReport::Json() const {
    nlohmann::ordered_json j;
    j["folder"] = folder;
    j["base_url"] = baseUrl;
    j["books"] = books;
    j["videos"] = videos;
    j["icons"] = icons;
    j["clean"] = IsClean();
    j["problems"] = nlohmann::ordered_json::array();
    j["warnings"] = nlohmann::ordered_json::array();
    for (const Finding& f : findings)
        j[f.severity == eSeverity::Problem ? "problems" : "warnings"].push_back(FindingJson(f));
    return j;
}

} // namespace publish
