// bookcompanion-publish: the publisher's tool for a content folder.
//
//   check DIR [--base-url URL] [--json]
//   build MANIFEST OUT --base-url URL [--add | --replace] [--mux] [--rename-changed]
//         [--input-dir DIR]... [--json]
//   sheets SOURCE... OUT.pdf | sheets SOURCE... --png FOLDER [--dpi N]   [--language LANG]
//
// Run it with "help" for what each command does and its exit statuses.

#include "ContentBuilder.h"
#include "ContentCheck.h"
#include "Manifest.h"
#include "MediaProbe.h"
#include "Sheets.h"

#include "catalogue/BookItem.h"
#include "engine/io/Files.h"
#include "qr/VideoAddress.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The exit statuses promised in kHelp. check and build can return all three; sheets returns kClean
// or kFailed. Scripts may depend on the numbers, so a change here has to be made in the help as
// well.
constexpr int kClean = 0;
constexpr int kProblems = 1;
constexpr int kFailed = 2;

// Goes to stdout for the help command and to stderr after a usage error. It repeats values that
// are set elsewhere, such as the default of 150 dpi in SheetsCommand and the exit statuses above,
// and has to change along with them.
constexpr const char* kHelp =
    "Usage: bookcompanion-publish COMMAND ARGUMENTS\n"
    "\n"
    "  check DIR [--base-url URL] [--json]\n"
    "      Reads the content folder DIR (its catalogue booksData.json, the icons and the\n"
    "      videos) as the app reads it from its content server, and reports every problem\n"
    "      with the book's index in the catalogue and the member concerned. URL is the\n"
    "      server's address of the folder (default: taken from the first icon address).\n"
    "      --json writes the report as JSON. Exit status: 0 clean (warnings allowed),\n"
    "      1 problems found, 2 DIR or its catalogue could not be read.\n"
    "\n"
    "  build MANIFEST OUT --base-url URL [--add | --replace] [--mux] [--rename-changed]\n"
    "        [--input-dir DIR]... [--json]\n"
    "      Writes the content folder OUT from the per-book MANIFEST (JSON: titles, texts,\n"
    "      icon files, video files): the icons and videos under their served names, and\n"
    "      booksData.json with addresses under URL. New and changed files and the new\n"
    "      catalogue are written beside the served ones and checked first; only a clean\n"
    "      result is put in place (the catalogue last), else OUT stays as it was.\n"
    "      When OUT already serves a catalogue, --add keeps its books beside the manifest's\n"
    "      (a manifest book replaces the one with its English title or one of its served\n"
    "      names), --replace publishes the manifest's books alone; without either, a build\n"
    "      that would drop books is refused and names them. A changed video or icon under a\n"
    "      name the folder already serves is a warning; --rename-changed publishes it as\n"
    "      NAME_v2 instead. Relative paths in the manifest are looked up next to it, then\n"
    "      in each --input-dir. --mux makes the videos given as a picture and one audio file\n"
    "      per language, with the audio tracks in the app's order (ru, uz, en, jp) and\n"
    "      tagged with their languages (needs ffmpeg).\n"
    "      Exit status: 0 published, 1 problems found (nothing published), 2 not built.\n"
    "\n"
    "  sheets SOURCE... OUT.pdf [--language LANG] [--link URL]\n"
    "  sheets SOURCE... --png FOLDER [--dpi N] [--language LANG] [--link URL]\n"
    "      Printable A4 sheets of QR codes, one section per book of each SOURCE (a content\n"
    "      folder or a catalogue file): the book's titles, and per video its code, \"Video N\"\n"
    "      and the file name, with crop marks. The hint and the labels are in each of the\n"
    "      book's languages (ru, uz, en, and jp for a Japanese edition), or in LANG only\n"
    "      (ru, uz, en or jp; several joined by commas, the first one's title leading).\n"
    "      --png writes one PNG per page into FOLDER instead (default 150 dpi): the pages\n"
    "      the app's stand-in camera shows (bookcompanion --camera pages --pages FOLDER).\n"
    "      --link URL prints each code as the web app's address at URL naming the video\n"
    "      (URL?v=NAME, e.g. --link https://books.example.org/): a phone's own camera opens\n"
    "      it in the browser and the app's camera reads it as the video; the hint says so.\n"
    "      Without it each code is the plain video name.\n"
    "      Exit status: 0 written, 2 not.\n";

// Gives "1 file", but "0 files" and "2 files".
std::string Count(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// For a command line that cannot be understood: the reason, then the whole help. Returning the
// status lets callers write `return Usage(...)`. Fail is for errors in the work itself, where the
// help would only bury the message.
int Usage(const std::string& why) {
    std::fprintf(stderr, "bookcompanion-publish: %s\n\n%s", why.c_str(), kHelp);
    return kFailed;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "bookcompanion-publish: %s\n", why.c_str());
    return kFailed;
}

// Takes the value of option `name` at args[i]; false when it has none.
bool Value(const std::vector<std::string>& args, std::size_t& i, std::string& out) {
    // Moving `i` on to the value keeps the caller's loop from reading it again as an argument. The
    // caller's reference to the option itself stays valid, since `args` does not change. The value
    // is taken as it stands, even if it begins with dashes.
    if (i + 1 >= args.size())
        return false;
    out = args[++i];
    return true;
}

// The report goes to stdout and error messages go to stderr, so the JSON can be piped into another
// program without stray lines in it.
void PrintReport(const publish::CheckReport& report, bool json) {
    if (json)
        std::printf("%s\n", report.Json().dump(2).c_str());
    else
        std::fputs(report.Text().c_str(), stdout);
}

// A folder that could not be read has no report to show, so just its error is printed, also with
// --json. Of the other outcomes, Clean gives 0 and the rest give 1.
int ReportStatus(const publish::CheckOutcome& outcome, bool json) {
    if (outcome.status == publish::eCheckStatus::CouldNotRead)
        return Fail(outcome.error);
    PrintReport(outcome.report, json);
    return outcome.status == publish::eCheckStatus::Clean ? kClean : kProblems;
}

int Check(const std::vector<std::string>& args) {
    std::string folder;
    publish::CheckOptions options;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--base-url") {
            if (!Value(args, i, options.baseUrl))
                return Usage("--base-url needs a URL");
        } else if (a == "--json") {
            json = true;
        } else if (a.starts_with("--") || !folder.empty()) {
            return Usage("check: unexpected argument " + a);
        } else {
            folder = a;
        }
    }
    if (folder.empty())
        return Usage("check needs a content folder");
    // GStreamer has to be initialised before its first use. This waits until the arguments are
    // accepted, so a usage error does not pay for it. The null arguments mean that GStreamer gets
    // no options from this command line.
    gst_init(nullptr, nullptr);
    return ReportStatus(publish::ContentCheck::Run(folder, options), json);
}

int Build(const std::vector<std::string>& args) {
    std::vector<std::string> positional, inputDirs;
    publish::BuildOptions options;
    bool json = false, add = false, replace = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        if (a == "--base-url") {
            if (!Value(args, i, options.baseUrl))
                return Usage("--base-url needs a URL");
        } else if (a == "--input-dir") {
            if (!Value(args, i, value))
                return Usage("--input-dir needs a folder");
            inputDirs.push_back(value);
        } else if (a == "--mux") {
            options.mux = true;
        } else if (a == "--add") {
            add = true;
        } else if (a == "--replace") {
            replace = true;
        } else if (a == "--rename-changed") {
            options.renameChanged = true;
        } else if (a == "--json") {
            json = true;
        } else if (a.starts_with("--")) {
            return Usage("build: unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    // The two are told apart by position alone: the manifest comes first, then the output folder.
    // Options may stand before, between or after them.
    if (positional.size() != 2)
        return Usage("build needs a manifest and an output folder");
    if (options.baseUrl.empty())
        return Usage("build needs --base-url, the address the folder will be served at");
    // Has to come before the mode is chosen, because the choice below would let --add win without
    // a word if both were given.
    if (add && replace)
        return Usage("build takes --add (keep the folder's other books) or --replace (drop them), not both");
    // With neither option the mode is Refuse, so dropping books that the folder already serves has
    // to be asked for with --replace.
    options.mode = add       ? publish::eCatalogueMode::Add
                   : replace ? publish::eCatalogueMode::Replace
                             : publish::eCatalogueMode::Refuse;
    const std::string& out = positional[1];

    std::vector<std::string> errors;
    // The reader fills `errors` with a list, and all of it is printed, each entry with the
    // manifest's name in front, so that several mistakes can be mended in one go.
    const auto manifest = publish::ManifestReader::Read(positional[0], inputDirs, errors);
    if (!manifest) {
        for (const std::string& e : errors)
            std::fprintf(stderr, "bookcompanion-publish: %s: %s\n", positional[0].c_str(), e.c_str());
        return kFailed;
    }
    gst_init(nullptr, nullptr);
    publish::MediaProbe probe;
    const publish::BuildResult built = publish::ContentBuilder::Build(*manifest, out, options, probe);
    // There are three outcomes: not ok means the build itself failed and gives 2; ok without
    // `published` gives 1 at the end, and ok with it gives 0. Here the errors and notes go to
    // stderr as plain text even with --json.
    if (!built.ok) {
        for (const std::string& e : built.errors)
            std::fprintf(stderr, "bookcompanion-publish: %s\n", e.c_str());
        for (const std::string& n : built.notes)
            std::fprintf(stderr, "bookcompanion-publish: %s\n", n.c_str());
        return kFailed;
    }
    if (json) {
        // Starts from the check's own JSON and adds the build's members after it. ordered_json
        // keeps them in the order they are added, so the output reads the same way from run to
        // run.
        nlohmann::ordered_json doc = built.check.report.Json();
        doc["published"] = built.published;
        doc["kept"] = built.kept;
        doc["dropped"] = built.dropped;
        doc["renamed"] = built.renamed;
        doc["orphans"] = built.orphans;
        doc["notes"] = built.notes;
        std::printf("%s\n", doc.dump(2).c_str());
    } else {
        // With 3 books kept and 2 in the manifest, the line reads like "out: 5 books (3 kept, 2
        // from the manifest); 4 files written, 6 unchanged, 0 videos muxed". The part in brackets
        // is left out when nothing was kept.
        std::string books = Count(built.books, "book", "books");
        if (built.kept > 0)
            books += " (" + std::to_string(built.kept) + " kept, " + std::to_string(manifest->books.size()) +
                     " from the manifest)";
        std::printf("%s: %s; %s %s, %d unchanged, %s muxed\n", out.c_str(), books.c_str(),
                    Count(built.copied, "file", "files").c_str(),
                    built.published ? "written" : "made but not published", built.unchanged,
                    Count(built.muxed, "video", "videos").c_str());
        // Books are named as dropped only once the new catalogue is in place; in an unpublished
        // build the folder still serves them.
        if (built.published && !built.dropped.empty()) {
            std::string list;
            for (const std::string& d : built.dropped)
                list += (list.empty() ? "" : ", ") + d;
            std::printf("dropped from the catalogue (--replace): %s\n", list.c_str());
        }
        PrintReport(built.check.report, false);
        for (const std::string& n : built.notes)
            std::printf("%s\n", n.c_str());
        // The orphans are only listed, and nothing here deletes them: a reader that still holds
        // the earlier catalogue may ask for those files.
        if (!built.orphans.empty()) {
            std::string list;
            for (const std::string& o : built.orphans)
                list += (list.empty() ? "" : ", ") + o;
            std::printf("%s in %s named by no book of the catalogue (left in place; remove them once no "
                        "reader needs them): %s\n",
                        Count(static_cast<int>(built.orphans.size()), "file", "files").c_str(), out.c_str(),
                        list.c_str());
        }
    }
    return built.published ? kClean : kProblems;
}

// Parses the arguments, gathers the books of all sources into one list, and writes that list as a
// PDF or as PNG pages. Page and book numbers are worked out over the joined list, so a second
// source carries on where the first one ends.
int SheetsCommand(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    std::vector<publish::eSheetLanguage> languages;
    std::string pngFolder;
    std::string link;
    double dpi = 150;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        if (a == "--png") {
            if (!Value(args, i, pngFolder))
                return Usage("--png needs a folder");
        } else if (a == "--dpi") {
            if (!Value(args, i, value))
                return Usage("--dpi needs a number");
            char* end = nullptr;
            dpi = std::strtod(value.c_str(), &end);
            // `*end` refuses trailing text, as in "150dpi". An empty value parses as 0 and is
            // refused for being below 36.
            if (!end || *end || dpi < 36 || dpi > 1200)
                return Usage("--dpi takes a number from 36 to 1200");
        } else if (a == "--link") {
            if (!Value(args, i, link))
                return Usage("--link needs the web app's address, e.g. https://books.example.org/");
            // The video is named in a query after the address (URL?v=NAME), so the address may not
            // bring a ? or # of its own. An empty origin means that the link is no address that
            // can be used.
            if (VideoAddress::Origin(link).empty() || link.find_first_of("?#") != std::string::npos)
                return Usage("--link takes the web app's http or https address without ? or #, e.g. "
                             "https://books.example.org/, not \"" +
                             link + "\"");
        } else if (a == "--language") {
            if (!Value(args, i, value))
                return Usage("--language needs a language: ru, uz, en or jp");
            // For "ru,en" the pieces are found at 0 and 3, and `at` = 6 ends the loop. The <=
            // matters for a trailing comma: "ru," leaves an empty piece at 3, which LanguageOf
            // refuses, as it does an empty value. min() turns a search without a result into the
            // end of the string.
            for (std::size_t at = 0; at <= value.size();) {
                const std::size_t comma = std::min(value.find(',', at), value.size());
                const auto language = publish::Sheets::LanguageOf(value.substr(at, comma - at));
                if (!language)
                    return Usage("--language takes ru, uz, en or jp (several joined by commas), not \"" +
                                 value + "\"");
                // Repeats are dropped and the first mention sets the order, which decides the
                // leading title. A second --language option adds to the list and does not replace
                // it.
                if (std::find(languages.begin(), languages.end(), *language) == languages.end())
                    languages.push_back(*language);
                at = comma + 1;
            }
        } else if (a.starts_with("--")) {
            return Usage("sheets: unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    std::string pdf;
    // --png may stand anywhere on the line, so whether the last positional argument is an output
    // or a source can be told only after the loop.
    if (pngFolder.empty()) {
        if (positional.size() < 2)
            return Usage("sheets needs a content folder (or catalogue file) and the PDF to write");
        pdf = positional.back();
        positional.pop_back();
        // Catches a forgotten output name: in "sheets DIR1 DIR2" the second folder would otherwise
        // be taken for the PDF to write.
        if (engine::Files::IsFolder(pdf))
            return Usage("sheets: " + pdf + " is a folder; name the PDF to write, or use --png FOLDER");
    } else if (positional.empty()) {
        return Usage("sheets needs a content folder or a catalogue file");
    }

    std::vector<publish::SheetBook> books;
    for (const std::string& source : positional) {
        // A folder stands for the catalogue file inside it; anything else is read as a catalogue
        // file itself.
        const std::string file = engine::Files::IsFolder(source)
                                     ? engine::Files::PathJoin(source, publish::ContentCheck::kCatalogueFile)
                                     : source;
        const auto text = engine::Files::ReadAllText(file);
        if (!text)
            return Fail("cannot read " + file);
        const auto catalogue = ReadBooksData(*text);
        if (!catalogue)
            return Fail(file +
                        ": the app's catalogue reader refuses it (bookcompanion-publish check says why)");
        // BooksOf leaves `link` empty, so it is set here for each book. CodeText and the heading's
        // hint both go by it, which keeps the hint true to what the codes hold.
        for (auto& book : publish::Sheets::BooksOf(*catalogue, languages)) {
            book.link = link;
            books.push_back(std::move(book));
        }
    }
    // Only a note: the sheets are still written and the exit status does not change. Addresses on
    // the machine itself are left out because browsers treat them as secure even without https.
    if (!link.empty() && VideoAddress::Origin(link).starts_with("http://") &&
        !VideoAddress::Origin(link).starts_with("http://127.0.0.1") &&
        !VideoAddress::Origin(link).starts_with("http://localhost"))
        std::fprintf(stderr,
                     "bookcompanion-publish: note: %s is not https: a phone installs the web app and "
                     "keeps it for offline use only from an https address\n",
                     link.c_str());

    std::string error;
    // `pdf` is filled only when --png was not given, so it also serves as the switch between the
    // two outputs.
    if (!pdf.empty()) {
        if (!publish::Sheets::WritePdf(books, pdf, &error))
            return Fail(error);
        // The pages are counted again from the same unchanged books, so the number matches what
        // WritePdf has just drawn.
        std::printf("%s: %zu pages\n", pdf.c_str(), publish::Sheets::Pages(books).size());
        return kClean;
    }
    std::vector<std::string> written;
    if (!publish::Sheets::WritePngs(books, pngFolder, dpi, &written, &error))
        return Fail(error);
    std::printf("%s: %zu pages\n", pngFolder.c_str(), written.size());
    return kClean;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("no command given");
    // A copy, since erasing the first element would leave a reference to it naming the next
    // argument.
    const std::string command = args.front();
    args.erase(args.begin());
    // Help that was asked for is a success: it goes to stdout with status 0, unlike the same text
    // after a usage error. It is recognised only as the first word.
    if (command == "help" || command == "--help" || command == "-h") {
        std::fputs(kHelp, stdout);
        return kClean;
    }
    if (command == "check")
        return Check(args);
    if (command == "build")
        return Build(args);
    if (command == "sheets")
        return SheetsCommand(args);
    return Usage("unknown command " + command);
}
