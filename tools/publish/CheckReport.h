#pragma once
// CheckReport: what `check` found in a content folder. Every finding names
// the book by its index in the catalogue array (what `jq '.[N]'` takes) and
// the member it is about ("name.uz", "logo.jp", "video_ru[2]"), so that a
// publisher can go straight to it. A finding about the whole catalogue has
// no book (index -1).
//
// Problems make the folder unfit to serve: the app would fail or show the
// wrong thing. Warnings are things the app copes with, less well than it
// could. Only problems make `check` exit with status 1.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace publish {

enum class eSeverity { Problem, Warning };

struct Finding {
    eSeverity severity = eSeverity::Problem;
    int book = -1;       // index in the catalogue array; -1: the catalogue as a whole
    std::string title;   // the book's English title, when it has one
    std::string member;  // "name.uz", "video_ru[1]", ...; empty: the book as a whole
    std::string message; // one sentence, no trailing full stop
};

struct CheckReport {
    std::string folder;
    std::string baseUrl; // the base URL the icon addresses were checked against
    int books = 0;
    int videos = 0;
    int icons = 0;
    std::vector<Finding> findings;

    void Problem(int book, std::string title, std::string member, std::string message);
    void Warning(int book, std::string title, std::string member, std::string message);

    int ProblemCount() const;
    int WarningCount() const;
    bool IsClean() const { return ProblemCount() == 0; }

    // One line per finding, then a summary line.
    std::string Text() const;
    // {"folder", "base_url", "books", "videos", "icons", "clean",
    //  "problems": [{"book", "title", "member", "message"}], "warnings": [...]}
    nlohmann::ordered_json Json() const;
};

} // namespace publish
