#include "ContentCheck.h"

#include "catalogue/DataDownloader.h"

#include "MediaProbe.h"

#include "catalogue/BookItem.h"
#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace publish {

namespace {

using Json = nlohmann::json;

constexpr std::array<const char*, 3> kTextMembers{"name", "subname", "description"};

struct LanguageTrack {
    const char* key;  // the catalogue's language key
    const char* code; // the ISO 639-1 code a track is tagged with
    const char* name;
};
constexpr std::array<LanguageTrack, 4> kTrackOrder{{
    {"ru", "ru", "Russian"},
    {"uz", "uz", "Uzbek"},
    {"en", "en", "English"},
    {"jp", "ja", "Japanese"},
}};

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

std::string TypeName(const Json& j) {
    return j.is_null() ? "null" : std::string(j.type_name());
}

// Width and height from a PNG's or JPEG's header, without decoding it.
std::optional<std::pair<long, long>> HeaderSize(const std::vector<std::uint8_t>& bytes) {
    switch (engine::ImageCodec::DetectFormat(bytes)) {
    case engine::eImageFormat::Png: {
        // Signature (8), chunk length (4), "IHDR" (4), then width and height, big-endian.
        if (bytes.size() < 24 || std::string(bytes.begin() + 12, bytes.begin() + 16) != "IHDR")
            return std::nullopt;
        auto be32 = [&](std::size_t at) {
            return (static_cast<long>(bytes[at]) << 24) | (static_cast<long>(bytes[at + 1]) << 16) |
                   (static_cast<long>(bytes[at + 2]) << 8) | static_cast<long>(bytes[at + 3]);
        };
        return std::pair{be32(16), be32(20)};
    }
    case engine::eImageFormat::Jpeg: {
        tjhandle tj = tjInitDecompress();
        if (!tj)
            return std::nullopt;
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        const int rc = tjDecompressHeader3(tj, const_cast<unsigned char*>(bytes.data()),
                                           static_cast<unsigned long>(bytes.size()), &width, &height,
                                           &subsampling, &colorspace);
        tjDestroy(tj);
        if (rc != 0)
            return std::nullopt;
        return std::pair{static_cast<long>(width), static_cast<long>(height)};
    }
    case engine::eImageFormat::Unknown:
        break;
    }
    return std::nullopt;
}

class Checker {
  public:
    Checker(std::string folder, const CheckOptions& options, CheckReport& report, MediaProbe& probe)
        : folder(std::move(folder)), options(options), report(report), probe(probe) {}

    void Catalogue(const std::string& text) {
        Json doc;
        try {
            doc = Json::parse(text);
        } catch (const Json::parse_error& e) {
            report.Problem(-1, "", "",
                           std::string("the catalogue does not read: not well-formed JSON (") + e.what() +
                               ")");
            return;
        }
        if (!doc.is_array()) {
            report.Problem(-1, "", "",
                           "the catalogue does not read: it is a JSON " + TypeName(doc) +
                               ", the app reads a JSON array of books");
            return;
        }
        report.books = static_cast<int>(doc.size());
        if (doc.empty())
            report.Warning(-1, "", "", "the catalogue lists no books");
        if (report.baseUrl.empty())
            report.baseUrl = BaseFromFirstIcon(doc);

        std::map<std::string, int> titles;
        for (std::size_t i = 0; i < doc.size(); ++i)
            Book(static_cast<int>(i), doc[i], titles);

        // The app's own reader is the last word on whether the file reads.
        const auto read = ReadBooksData(text);
        if (!read)
            report.Problem(-1, "", "",
                           "the app's catalogue reader refuses the file" +
                               std::string(report.ProblemCount() ? " (see the problems above)" : ""));
        else if (read->books.size() != doc.size())
            report.Problem(-1, "", "",
                           "the app's catalogue reader takes " + std::to_string(read->books.size()) +
                               " of the " + std::to_string(doc.size()) + " books");
    }

  private:
    struct IconVerdict {
        std::optional<eSeverity> severity; // none: the icon is fine
        std::string message;
    };

    std::string folder;
    const CheckOptions& options;
    CheckReport& report;
    MediaProbe& probe;
    std::map<std::string, IconVerdict> iconFiles;                   // icon file -> what its check found
    std::map<std::string, std::pair<int, std::string>> deviceIcons; // device name -> (book, address)
    std::map<std::string, std::optional<MediaInfo>> probed;         // video name -> what GStreamer found
    std::map<std::string, std::string> probeErrors;

    int current = -1;
    std::string title;

    void Problem(const std::string& member, const std::string& message) {
        report.Problem(current, title, member, message);
    }

    // Where the file served as `name` is read from: its staged copy when
    // the build has one, else the folder's own file.
    std::string PathOf(const std::string& name) const {
        if (const auto staged = options.staged.find(name); staged != options.staged.end())
            return staged->second;
        return engine::Files::PathJoin(folder, name);
    }
    void Warning(const std::string& member, const std::string& message) {
        report.Warning(current, title, member, message);
    }

    static std::string BaseFromFirstIcon(const Json& doc) {
        for (const Json& book : doc) {
            if (!book.is_object())
                continue;
            const auto logo = book.find("logo");
            if (logo == book.end() || !logo->is_object())
                continue;
            const auto ru = logo->find("ru");
            if (ru == logo->end() || !ru->is_string())
                continue;
            const std::string url = ru->get<std::string>();
            const auto slash = url.rfind('/');
            if (slash != std::string::npos && url.find("://") != std::string::npos)
                return url.substr(0, slash + 1);
        }
        return {};
    }

    // The text at `object.key`: nothing (and a problem) when it is there but
    // is no text; "" when absent.
    std::optional<std::string> Text(const Json& object, const char* key, const std::string& member) {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null())
            return std::string();
        if (!it->is_string()) {
            Problem(member, "is a JSON " + TypeName(*it) + ", not a text");
            return std::nullopt;
        }
        return it->get<std::string>();
    }

    // The object at `book.key`, or nothing (with a problem).
    const Json* Object(const Json& book, const char* key) {
        const auto it = book.find(key);
        if (it == book.end()) {
            Problem(key, "is missing");
            return nullptr;
        }
        if (!it->is_object()) {
            Problem(key,
                    std::string("is a JSON ") + TypeName(*it) + ", not an object with ru, uz, en and jp");
            return nullptr;
        }
        return &*it;
    }

    void Book(int index, const Json& book, std::map<std::string, int>& titles) {
        current = index;
        title.clear();
        if (!book.is_object()) {
            Problem("", "is a JSON " + TypeName(book) + ", not a book object");
            return;
        }
        if (const auto name = book.find("name"); name != book.end() && name->is_object())
            if (const auto en = name->find("en"); en != name->end() && en->is_string())
                title = en->get<std::string>();

        // Whether the book is a Japanese edition, as far as its title says:
        // unknown when the title or its Japanese text is not usable, and then
        // nothing that depends on it is reported (the title's own problem says it).
        std::optional<bool> japanese;
        std::map<std::string, std::map<std::string, std::string>> texts;
        bool titleUsable = false;
        for (const char* member : kTextMembers) {
            const Json* object = Object(book, member);
            if (!object)
                continue;
            if (std::string(member) == "name")
                titleUsable = true;
            for (const LanguageTrack& language : kTrackOrder) {
                const std::string where = std::string(member) + "." + language.key;
                const auto text = Text(*object, language.key, where);
                if (!text) {
                    if (std::string(member) == "name" && std::string(language.key) == "jp")
                        titleUsable = false;
                    continue;
                }
                texts[member][language.key] = *text;
                const bool required = std::string(language.key) != "jp";
                if (required && object->find(language.key) == object->end())
                    Problem(where, std::string("is missing: the book needs its ") + language.name + " " +
                                       Noun(member));
                else if (required && text->empty())
                    Problem(where, std::string("is empty: the book needs its ") + language.name + " " +
                                       Noun(member));
            }
        }
        if (titleUsable)
            japanese = !texts["name"]["jp"].empty();
        if (japanese.value_or(false))
            for (const char* member : {"subname", "description"})
                if (texts.count(member) && texts[member]["jp"].empty())
                    Problem(std::string(member) + ".jp",
                            std::string("is empty, but the book has a Japanese title: "
                                        "readers in Japanese would see no ") +
                                Noun(member));

        if (!title.empty()) {
            const auto [it, fresh] = titles.emplace(title, index);
            if (!fresh)
                Problem("name.en",
                        "repeats the English title of book " + std::to_string(it->second) +
                            ": the title is the book's identity, and the app shows one card for both");
        }

        if (const Json* logo = Object(book, "logo")) {
            const auto ru = Text(*logo, "ru", "logo.ru");
            const auto jp = Text(*logo, "jp", "logo.jp");
            const bool shared =
                ru && jp && *jp == *ru; // the app shows logo.jp in Japanese, whatever the edition
            if (ru && ru->empty())
                Problem("logo.ru", "is empty: the book needs an icon address");
            else if (ru)
                Icon("logo.ru", *ru, kFirstThreeLanguages, shared ? "logo.jp" : "");
            if (jp && jp->empty() && japanese.value_or(false))
                Problem("logo.jp",
                        "is empty, but the book has a Japanese title: it needs the icon shown in Japanese");
            else if (jp && !jp->empty() && (!ru || *jp != *ru)) // the same address needs no second look
                Icon("logo.jp", *jp, kJapanese);
            Text(*logo, "uz", "logo.uz");
            Text(*logo, "en", "logo.en");
        }

        Videos(book, japanese);
    }

    static std::string Noun(const std::string& member) {
        if (member == "name")
            return "title";
        if (member == "subname")
            return "subtitle";
        return "description";
    }

    static constexpr const char* kFirstThreeLanguages = "Russian, Uzbek and English";
    static constexpr const char* kJapanese = "Japanese";

    // `shownIn`: the languages in which the app shows this icon through
    // `member`; `alsoJapanese`: the member that shows the same address in
    // Japanese, which hears of what the icon file has too.
    void Icon(const std::string& member, const std::string& url, const char* shownIn,
              const std::string& alsoJapanese = "") {
        const std::string& base = report.baseUrl;
        std::string name;
        if (!base.empty()) {
            if (url.rfind(base, 0) != 0) {
                Problem(member, Quoted(url) + " is not under the base URL " + base);
                return;
            }
            name = url.substr(base.size());
        } else {
            name = url.substr(url.rfind('/') == std::string::npos ? 0 : url.rfind('/') + 1);
        }
        if (!engine::Files::IsPlainFileName(name) || !ContentCheck::IsServableName(name)) {
            Problem(member, Quoted(url) + " does not end in a plain file name (no folders, spaces, \"?\", "
                                          "\"#\" or \"%\") after the base URL");
            return;
        }
        if (IsNameKeptByApp(name)) {
            Problem(member, Quoted(name) +
                                " is a name the app keeps for its own files: the app leaves this icon out");
            return;
        }

        const std::string device = ContentCheck::DeviceIconName(url, base);
        if (const auto [it, fresh] = deviceIcons.emplace(device, std::pair{current, url});
            !fresh && it->second.second != url)
            Problem(member, "the device keeps this icon as " + device + ", and the icon " +
                                Quoted(it->second.second) + " of book " + std::to_string(it->second.first) +
                                " too: one of the two books would show the other's icon");

        const std::string path = PathOf(name);
        if (!engine::Files::IsFile(path)) {
            Problem(member, "the icon file " + name + " is missing from the folder");
            return;
        }
        auto verdict = iconFiles.find(name);
        if (verdict == iconFiles.end()) {
            verdict = iconFiles.emplace(name, IconFile(name, path)).first;
            report.icons = static_cast<int>(iconFiles.size());
        }
        // Every book and language that shows the icon hears of it.
        const IconVerdict& v = verdict->second;
        if (!v.severity)
            return;
        auto say = [&](const std::string& where, const char* languages) {
            const std::string message = v.message + " (shown in " + languages + ")";
            if (*v.severity == eSeverity::Problem)
                Problem(where, message);
            else
                Warning(where, message);
        };
        say(member, shownIn);
        if (!alsoJapanese.empty())
            say(alsoJapanese, kJapanese);
    }

    static std::string Megabytes(std::uintmax_t bytes) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
        return text;
    }

    // What the app makes of the icon file `name`, read from `path`.
    static IconVerdict IconFile(const std::string& name, const std::string& path) {
        const auto bytes = engine::Files::ReadAllBytes(path);
        if (!bytes)
            return {eSeverity::Problem, "the icon file " + name + " cannot be read"};
        const int largest = ContentCheck::LargestIconSide();
        const auto size = HeaderSize(*bytes);
        if (size && (size->first > largest || size->second > largest))
            return {eSeverity::Problem, name + " is " + std::to_string(size->first) + "x" +
                                            std::to_string(size->second) +
                                            " pixels, larger than the app accepts (" +
                                            std::to_string(largest) + "x" + std::to_string(largest) + ")"};
        if (!engine::ImageCodec::DecodeImage(*bytes, {.maxSide = largest}))
            return {eSeverity::Problem, name + " is not a PNG or JPEG image that the app can decode"};
        const auto [drawnWidth, drawnHeight] = ContentCheck::LargestDrawnIcon();
        if (size && (size->first > 2 * drawnWidth || size->second > 2 * drawnHeight)) {
            const std::string dims = std::to_string(size->first) + "x" + std::to_string(size->second);
            return {eSeverity::Warning, name + " is " + dims + " pixels (" + Megabytes(bytes->size()) +
                                            "): the app draws an icon at most " + std::to_string(drawnWidth) +
                                            "x" + std::to_string(drawnHeight) +
                                            " and keeps it at that size, so readers download " +
                                            "far more than it shows; " + std::to_string(2 * drawnWidth) +
                                            "x" + std::to_string(2 * drawnHeight) + " is plenty"};
        }
        return {};
    }

    void Videos(const Json& book, std::optional<bool> japanese) {
        const auto it = book.find("video_ru");
        if (it == book.end() || it->is_null()) {
            Warning("video_ru", "is missing: the book has no videos, so no code in it can play");
            return;
        }
        if (!it->is_array()) {
            Problem("video_ru", "is a JSON " + TypeName(*it) + ", not an array of video names");
            return;
        }
        if (it->empty())
            Warning("video_ru", "is empty: the book has no videos, so no code in it can play");
        std::map<std::string, std::size_t> seen;
        for (std::size_t k = 0; k < it->size(); ++k) {
            const std::string member = "video_ru[" + std::to_string(k) + "]";
            const Json& entry = (*it)[k];
            if (!entry.is_string()) {
                Problem(member, "is a JSON " + TypeName(entry) + ", not a video name");
                continue;
            }
            const std::string name = entry.get<std::string>();
            ++report.videos;
            if (!engine::Files::IsPlainFileName(name)) {
                Problem(member,
                        Quoted(name) + " is not a plain file name: the app neither fetches nor keeps it");
                continue;
            }
            if (!ContentCheck::IsServableName(name)) {
                Problem(member, Quoted(name) + " holds a space, a control character, \"?\", \"#\" or \"%\": "
                                               "appended to the base URL it does not name the file");
                continue;
            }
            if (IsNameKeptByApp(name)) {
                Problem(member,
                        Quoted(name) +
                            " is a name the app keeps for its own files: the app leaves this video out");
                continue;
            }
            if (const auto [at, fresh] = seen.emplace(name, k); !fresh) {
                Problem(member, Quoted(name) + " repeats video_ru[" + std::to_string(at->second) +
                                    "]: the book's video list keys its rows by name");
                continue;
            }
            Video(member, name, japanese);
        }
    }

    void Video(const std::string& member, const std::string& name, std::optional<bool> japanese) {
        const std::string path = PathOf(name);
        if (!engine::Files::IsFile(path)) {
            Problem(member, "the video file " + name + " is missing from the folder");
            return;
        }
        auto found = probed.find(name);
        if (found == probed.end()) {
            std::string why;
            found = probed.emplace(name, probe.Probe(path, &why)).first;
            probeErrors[name] = why;
        }
        if (!found->second) {
            Problem(member, "GStreamer cannot read " + name + ": " + probeErrors[name]);
            return;
        }
        const MediaInfo& media = *found->second;
        if (media.videoStreams == 0)
            Problem(member, name + " has no picture");
        // Without a usable title the edition is unknown: 3 or 4 tracks are
        // both right, and only their order is checked.
        const std::size_t want =
            japanese ? (*japanese ? 4 : 3) : std::clamp<std::size_t>(media.audio.size(), 3, 4);
        std::string order;
        for (std::size_t t = 0; t < want; ++t)
            order += std::string(t ? ", " : "") + kTrackOrder[t].key;
        if (media.audio.size() != want) {
            if (japanese)
                Problem(member, name + " has " + std::to_string(media.audio.size()) + " audio track" +
                                    (media.audio.size() == 1 ? "" : "s") + "; the app needs " +
                                    std::to_string(want) + " (" + order + ") for a book " +
                                    (*japanese ? "with" : "without") + " a Japanese title");
            else
                Problem(member, name + " has " + std::to_string(media.audio.size()) + " audio track" +
                                    (media.audio.size() == 1 ? "" : "s") +
                                    "; the app needs 3 (ru, uz, en), or 4 (ru, uz, en, jp) for a book with a "
                                    "Japanese title");
        }
        bool inOrder = true;
        std::string tags;
        const std::size_t compared = std::min(want, media.audio.size());
        for (std::size_t t = 0; t < compared; ++t) {
            const std::string& tag = media.audio[t].language;
            tags += std::string(t ? ", " : "") + (tag.empty() ? "untagged" : tag);
            if (MediaProbe::NormalisedLanguage(tag) != kTrackOrder[t].code)
                inOrder = false;
        }
        if (!inOrder) {
            std::string plays;
            for (std::size_t t = 0; t < compared; ++t)
                plays += std::string(t ? ", " : "") + "track " + std::to_string(t + 1) + " for " +
                         kTrackOrder[t].name;
            Problem(member, name + ": its audio tracks are tagged (" + tags + "); the app plays " + plays +
                                ", so they must be tagged (" + order.substr(0, compared * 4 - 2) + ")");
        }
    }
};

} // namespace

CheckOutcome ContentCheck::Run(const std::string& folder, const CheckOptions& options) {
    CheckOutcome out;
    out.report.folder = folder;
    out.report.baseUrl = options.baseUrl;
    if (!out.report.baseUrl.empty() && out.report.baseUrl.back() != '/')
        out.report.baseUrl += '/';
    if (!engine::Files::IsFolder(folder)) {
        out.error = folder + " is not a folder";
        return out;
    }
    const std::string catalogue = options.catalogueFile.empty()
                                      ? engine::Files::PathJoin(folder, kCatalogueFile)
                                      : options.catalogueFile;
    const auto text = engine::Files::ReadAllText(catalogue);
    if (!text) {
        out.error =
            "cannot read " + catalogue + (engine::Files::Exists(catalogue) ? "" : ": there is no such file");
        return out;
    }
    MediaProbe probe;
    if (!probe.IsReady()) {
        out.error = probe.Error();
        return out;
    }
    Checker(folder, options, out.report, probe).Catalogue(*text);
    out.status = out.report.IsClean() ? eCheckStatus::Clean : eCheckStatus::Problems;
    return out;
}

std::pair<int, int> ContentCheck::LargestDrawnIcon() {
    // Icons are drawn, and kept on the device, at most at the book card's size.
    static const std::pair<int, int> drawn = [] {
        const DataDownloader defaults;
        return std::pair{defaults.iconWidth, defaults.iconHeight};
    }();
    return drawn;
}

int ContentCheck::LargestIconSide() {
    // The app refuses an icon whose header declares a larger picture.
    return DataDownloader::kMaxIconSide;
}

std::string ContentCheck::DeviceIconName(const std::string& iconUrl, const std::string& baseUrl) {
    std::string name = iconUrl;
    for (std::size_t at; !baseUrl.empty() && (at = name.find(baseUrl)) != std::string::npos;)
        name.erase(at, baseUrl.size());
    const auto dot = name.rfind('.');
    return (dot == std::string::npos ? std::string() : name.substr(0, dot + 1)) + "jpg";
}

bool ContentCheck::IsServableName(const std::string& name) {
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == ' ' || c == '?' || c == '#' || c == '%')
            return false;
    }
    return true;
}

} // namespace publish
