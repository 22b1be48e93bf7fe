#include "ContentBuilder.h"

#include "ContentCheck.h"
#include "MediaProbe.h"
#include "Muxer.h"
#include "SameBytes.h"

#include "engine/io/Files.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>

namespace publish {

namespace {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

OrderedJson TextsJson(const Texts& t) {
    return OrderedJson{{"ru", t.ru}, {"uz", t.uz}, {"en", t.en}, {"jp", t.jp}};
}

std::string ServedIconName(const std::string& path) {
    return fs::path(path).filename().string();
}

// The served files a catalogue book names: its videos and the file names
// of its icon addresses.
std::set<std::string> ServedNamesOf(const OrderedJson& book) {
    std::set<std::string> names;
    if (!book.is_object())
        return names;
    if (const auto videos = book.find("video_ru"); videos != book.end() && videos->is_array())
        for (const auto& v : *videos)
            if (v.is_string())
                names.insert(v.get<std::string>());
    if (const auto logo = book.find("logo"); logo != book.end() && logo->is_object())
        for (const char* key : {"ru", "jp"})
            if (const auto url = logo->find(key); url != logo->end() && url->is_string()) {
                const std::string text = url->get<std::string>();
                if (const auto slash = text.rfind('/'); slash != std::string::npos && slash + 1 < text.size())
                    names.insert(text.substr(slash + 1));
            }
    return names;
}

std::string TitleOf(const OrderedJson& book) {
    if (book.is_object())
        if (const auto name = book.find("name"); name != book.end() && name->is_object())
            if (const auto en = name->find("en"); en != name->end() && en->is_string())
                return en->get<std::string>();
    return {};
}

OrderedJson BookJson(const ManifestBook& book, const std::string& baseUrl,
                     const std::map<std::string, std::string>& servedAs) {
    auto served = [&](const std::string& name) {
        const auto it = servedAs.find(name);
        return it == servedAs.end() ? name : it->second;
    };
    const std::string icon = baseUrl + served(ServedIconName(book.icon));
    const std::string iconJp = book.iconJp.empty() ? icon : baseUrl + served(ServedIconName(book.iconJp));
    OrderedJson videos = OrderedJson::array();
    for (const ManifestVideo& v : book.videos)
        videos.push_back(served(v.name));
    return OrderedJson{{"name", TextsJson(book.name)},
                       {"subname", TextsJson(book.subname)},
                       {"description", TextsJson(book.description)},
                       {"logo", {{"ru", icon}, {"uz", icon}, {"en", icon}, {"jp", iconJp}}},
                       {"video_ru", videos}};
}

// Where a build writes a file before it goes live: beside it, hidden, with
// the same extension (the muxer picks its format by it).
fs::path StagedPath(const std::string& out, const std::string& name) {
    return fs::path(out) / (".new." + name);
}

// One book of the new catalogue: a served book kept as it is, or a book of
// the manifest.
struct Entry {
    int served = -1;   // index in the served catalogue
    int manifest = -1; // index in the manifest
};

} // namespace

std::string ContentBuilder::NormalisedBaseUrl(const std::string& url) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return {};
    const std::string name = url.substr(0, scheme);
    if (name != "http" && name != "https")
        return {};
    const std::string rest = url.substr(scheme + 3);
    if (rest.empty() || rest.front() == '/')
        return {};
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '?' || c == '#')
            return {};
    std::string out = url;
    if (out.back() != '/')
        out += '/';
    return out;
}

std::string ContentBuilder::CatalogueText(const Manifest& manifest, const std::string& baseUrl) {
    OrderedJson books = OrderedJson::array();
    for (const ManifestBook& book : manifest.books)
        books.push_back(BookJson(book, baseUrl, {}));
    return books.dump(2) + "\n";
}

std::string ContentBuilder::NextVersionName(const std::string& name) {
    const fs::path path(name);
    std::string stem = path.stem().string();
    const std::string ext = path.extension().string();
    int version = 2;
    if (const auto v = stem.rfind("_v"); v != std::string::npos && v + 2 < stem.size() &&
                                         stem.find_first_not_of("0123456789", v + 2) == std::string::npos) {
        version = std::stoi(stem.substr(v + 2)) + 1;
        stem.erase(v);
    }
    return stem + "_v" + std::to_string(version) + ext;
}

BuildResult ContentBuilder::Build(const Manifest& manifest, const std::string& out,
                                  const BuildOptions& options, MediaProbe& probe) {
    BuildResult result;
    auto error = [&](std::string text) { result.errors.push_back(std::move(text)); };

    const std::string base = NormalisedBaseUrl(options.baseUrl);
    if (base.empty())
        error("--base-url \"" + options.baseUrl + "\" is no http:// or https:// address of a folder");

    // Every served name, with the one file it comes from; muxed videos have none.
    std::map<std::string, std::string> sources;
    std::map<std::string, std::string> owners; // served name -> where the manifest gives it
    auto claim = [&](const std::string& name, const std::string& source, const std::string& where) {
        if (name == ContentCheck::kCatalogueFile) {
            error(where + ": \"" + name + "\" is the catalogue's own name");
            return;
        }
        const auto [it, fresh] = sources.emplace(name, source);
        if (fresh) {
            owners[name] = where;
            return;
        }
        std::error_code ec;
        const bool same = !source.empty() && !it->second.empty() && fs::equivalent(source, it->second, ec);
        if (!same)
            error(where + ": \"" + name + "\" is also the served name of " + owners[name] +
                  ", from another file; give one of them another name");
    };
    for (std::size_t i = 0; i < manifest.books.size(); ++i) {
        const ManifestBook& book = manifest.books[i];
        const std::string where = "books[" + std::to_string(i) + "]";
        claim(ServedIconName(book.icon), book.icon, where + ".icon");
        if (!book.iconJp.empty())
            claim(ServedIconName(book.iconJp), book.iconJp, where + ".icon_jp");
        for (std::size_t k = 0; k < book.videos.size(); ++k) {
            const ManifestVideo& v = book.videos[k];
            const std::string at = where + ".videos[" + std::to_string(k) + "]";
            if (v.IsMuxed() && !options.mux)
                error(at + ": \"" + v.name +
                      "\" is given as a picture and audio files: build with --mux to make it");
            claim(v.name, v.file, at);
        }
    }
    if (!result.errors.empty())
        return result;

    // The catalogue the folder serves now, if any.
    const fs::path catalogue = fs::path(out) / ContentCheck::kCatalogueFile;
    OrderedJson served = OrderedJson::array();
    const bool hasServed = fs::exists(catalogue);
    if (hasServed) {
        const auto text = engine::Files::ReadAllText(catalogue.string());
        bool readable = false;
        if (text)
            try {
                served = OrderedJson::parse(*text);
                readable = served.is_array();
            } catch (const OrderedJson::parse_error&) {
            }
        if (!readable && options.mode != eCatalogueMode::Replace) {
            error(catalogue.string() +
                  " does not read as a catalogue (a JSON array of books): build with --replace to write "
                  "the manifest's books in its place");
            return result;
        }
        if (!readable)
            served = OrderedJson::array();
    }

    // Which served books the manifest replaces: those with a manifest book's
    // English title or one of its served names.
    std::set<std::string> manifestNames;
    for (const auto& [name, source] : sources)
        manifestNames.insert(name);
    auto replacedBy = [&](const OrderedJson& book) {
        const std::string title = TitleOf(book);
        const std::set<std::string> names = ServedNamesOf(book);
        for (std::size_t m = 0; m < manifest.books.size(); ++m)
            if (!title.empty() && manifest.books[m].name.en == title)
                return static_cast<int>(m);
        for (std::size_t m = 0; m < manifest.books.size(); ++m) {
            const ManifestBook& b = manifest.books[m];
            std::vector<std::string> own{ServedIconName(b.icon)};
            if (!b.iconJp.empty())
                own.push_back(ServedIconName(b.iconJp));
            for (const ManifestVideo& v : b.videos)
                own.push_back(v.name);
            for (const std::string& n : own)
                if (names.count(n))
                    return static_cast<int>(m);
        }
        return -1;
    };
    std::vector<Entry> entries;
    std::set<int> placed;
    std::set<std::string> servedNames; // every file the served catalogue names
    std::vector<std::string> going;
    for (std::size_t i = 0; i < served.size(); ++i) {
        const OrderedJson& book = served[i];
        const std::set<std::string> names = ServedNamesOf(book);
        servedNames.insert(names.begin(), names.end());
        const int by = replacedBy(book);
        const std::string title = TitleOf(book);
        const std::string label = "\"" + (title.empty() ? "book " + std::to_string(i) : title) + "\"";
        if (by >= 0) {
            if (placed.insert(by).second)
                entries.push_back({-1, by});
            else
                result.notes.push_back(label + " is replaced by \"" +
                                       manifest.books[static_cast<std::size_t>(by)].name.en +
                                       "\" too: they share a title or a served file");
        } else if (options.mode == eCatalogueMode::Add) {
            entries.push_back({static_cast<int>(i), -1});
            ++result.kept;
        } else {
            going.push_back(label);
        }
    }
    for (std::size_t m = 0; m < manifest.books.size(); ++m)
        if (!placed.count(static_cast<int>(m)))
            entries.push_back({-1, static_cast<int>(m)});
    result.dropped = going;
    if (!going.empty() && options.mode == eCatalogueMode::Refuse) {
        std::string list;
        for (const std::string& g : going)
            list += (list.empty() ? "" : ", ") + g;
        error(out + " already serves a catalogue, and this build would drop " + std::to_string(going.size()) +
              (going.size() == 1 ? " book" : " books") + " the manifest does not have: " + list +
              ". Build with --add to keep them beside the manifest's books, or with --replace to publish "
              "the manifest's books alone");
        return result;
    }

    // Where each served name of the manifest ends up in the new catalogue,
    // for the findings about it.
    struct Place {
        int book = -1;
        std::string title, member;
    };
    std::map<std::string, Place> places;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (entries[e].manifest < 0)
            continue;
        const ManifestBook& b = manifest.books[static_cast<std::size_t>(entries[e].manifest)];
        const int at = static_cast<int>(e);
        places.emplace(ServedIconName(b.icon), Place{at, b.name.en, "logo.ru"});
        if (!b.iconJp.empty())
            places.emplace(ServedIconName(b.iconJp), Place{at, b.name.en, "logo.jp"});
        for (std::size_t k = 0; k < b.videos.size(); ++k)
            places.emplace(b.videos[k].name, Place{at, b.name.en, "video_ru[" + std::to_string(k) + "]"});
    }

    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        error("cannot make the folder " + out + ": " + ec.message());
        return result;
    }

    std::map<std::string, std::string> staged;   // final served name -> staged file
    std::map<std::string, std::string> servedAs; // manifest name -> final served name
    std::vector<Finding> warnings;
    auto warn = [&](const std::string& name, std::string message) {
        const Place& p = places[name];
        warnings.push_back({eSeverity::Warning, p.book, p.title, p.member, std::move(message)});
    };
    auto discardStaged = [&] {
        for (const auto& [name, path] : staged)
            fs::remove(path, ec);
    };
    // A new or changed file for `name`, now at `file` (a staged path): false
    // when it needs no publishing after all (a version of it with the same
    // bytes is already served under a new name).
    auto publishAs = [&](const std::string& name, const fs::path& file) {
        // Any file of the folder may have been served, and be kept by devices and caches.
        if (!fs::exists(fs::path(out) / name)) {
            staged[name] = file.string();
            return true;
        }
        const bool video = places[name].member.starts_with("video_ru");
        if (!options.renameChanged) {
            warn(name, name + " changes under a name the folder " +
                           (servedNames.count(name) ? "serves" : "has served") +
                           ": readers' devices keep the " + (video ? "video" : "icon") +
                           " they downloaded under that name, and caches keep the old file for up to 30 "
                           "days; publish it under a new name (such as " +
                           NextVersionName(name) + "), or build with --rename-changed");
            staged[name] = file.string();
            return true;
        }
        std::string final = NextVersionName(name);
        for (; fs::exists(fs::path(out) / final); final = NextVersionName(final))
            if (SameBytes(file, fs::path(out) / final)) { // published so by an earlier build
                fs::remove(file, ec);
                servedAs[name] = final;
                return false;
            }
        while (sources.count(final) || staged.count(final))
            final = NextVersionName(final);
        result.renamed.push_back(name + " -> " + final);
        result.notes.push_back(name + " changed and is published as " + final +
                               (video ? ": print its code again (sheets); the code printed so far names " +
                                            name + ", which the catalogue no longer lists"
                                      : ""));
        const fs::path renamed = StagedPath(out, final);
        fs::rename(file, renamed, ec);
        if (ec) {
            error("cannot write " + renamed.string() + ": " + ec.message());
            fs::remove(file, ec);
            return false;
        }
        staged[final] = renamed.string();
        servedAs[name] = final;
        return true;
    };

    for (const auto& [name, source] : sources) {
        if (source.empty())
            continue;
        if (SameBytes(source, fs::path(out) / name)) {
            ++result.unchanged;
            continue;
        }
        const fs::path file = StagedPath(out, name);
        if (const auto copied = engine::Files::CopyOver(source, file.string()); !copied) {
            error(copied.error);
            continue;
        }
        if (publishAs(name, file))
            ++result.copied;
        else
            ++result.unchanged;
    }
    for (const ManifestBook& book : manifest.books)
        for (const ManifestVideo& v : book.videos) {
            if (!v.IsMuxed() || !result.errors.empty())
                continue;
            const fs::path file = StagedPath(out, v.name);
            fs::remove(file, ec);
            std::string why;
            std::vector<std::string> lengths;
            if (!Muxer::Mux({v.picture, v.audio}, file.string(), probe, &why, nullptr, &lengths)) {
                error(why);
                continue;
            }
            for (std::string& w : lengths)
                warn(v.name, std::move(w));
            if (SameBytes(file, fs::path(out) / v.name)) {
                fs::remove(file, ec);
                ++result.unchanged;
                continue;
            }
            if (publishAs(v.name, file))
                ++result.muxed;
            else
                ++result.unchanged;
        }
    if (!result.errors.empty()) {
        discardStaged();
        return result;
    }

    // The new catalogue, beside the served one, checked as if everything were in place.
    OrderedJson books = OrderedJson::array();
    for (const Entry& e : entries)
        books.push_back(e.served >= 0
                            ? served[static_cast<std::size_t>(e.served)]
                            : BookJson(manifest.books[static_cast<std::size_t>(e.manifest)], base, servedAs));
    result.books = static_cast<int>(books.size());
    const fs::path next = StagedPath(out, ContentCheck::kCatalogueFile);
    if (const auto written = engine::Files::WriteAllText(next.string(), books.dump(2) + "\n"); !written) {
        error(written.error);
        discardStaged();
        return result;
    }
    CheckOptions check;
    check.baseUrl = base;
    check.catalogueFile = next.string();
    check.staged = staged;
    result.check = ContentCheck::Run(out, check);
    result.check.report.folder = out;
    for (const Finding& w : warnings)
        result.check.report.Warning(w.book, w.title, w.member, w.message);
    if (result.check.status == eCheckStatus::CouldNotRead) {
        error(result.check.error);
        discardStaged();
        fs::remove(next, ec);
        return result;
    }
    result.ok = true;
    if (result.check.status != eCheckStatus::Clean) {
        discardStaged();
        fs::remove(next, ec);
        result.notes.push_back(hasServed ? "nothing published: " + catalogue.string() +
                                               " and the files it names are as they were"
                                         : "nothing published: no catalogue was written");
        return result;
    }

    // Live: the files first, the catalogue last.
    for (const auto& [name, path] : staged)
        if (const auto moved = engine::Files::Rename(path, (fs::path(out) / name).string()); !moved) {
            error(moved.error);
            result.ok = false;
        }
    if (!result.errors.empty()) {
        discardStaged();
        fs::remove(next, ec);
        result.notes.push_back("nothing published: the catalogue was not replaced");
        return result;
    }
    if (const auto moved = engine::Files::Rename(next.string(), catalogue.string()); !moved) {
        error(moved.error);
        fs::remove(next, ec);
        result.ok = false;
        return result;
    }
    result.published = true;

    std::set<std::string> named;
    for (const OrderedJson& book : books) {
        const std::set<std::string> names = ServedNamesOf(book);
        named.insert(names.begin(), names.end());
    }
    for (const std::string& path : engine::Files::ListFiles(out)) {
        const std::string name = fs::path(path).filename().string();
        if (name != ContentCheck::kCatalogueFile && !name.starts_with(".") && fs::is_regular_file(path) &&
            !named.count(name))
            result.orphans.push_back(name);
    }
    return result;
}

} // namespace publish
