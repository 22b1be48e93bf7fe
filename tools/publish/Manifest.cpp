#include "Manifest.h"

#include "ContentCheck.h"

#include "engine/io/Files.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>

namespace publish {

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

class Reader {
  public:
    Reader(const std::string& path, const std::vector<std::string>& searchFolders,
           std::vector<std::string>& errors)
        : errors(errors) {
        folders.push_back(fs::path(path).parent_path());
        if (folders.front().empty())
            folders.front() = ".";
        for (const std::string& f : searchFolders)
            folders.emplace_back(f);
    }

    std::optional<Manifest> Read(const std::string& text) {
        Json doc;
        try {
            doc = Json::parse(text);
        } catch (const Json::parse_error& e) {
            Error("", std::string("not well-formed JSON (") + e.what() + ")");
            return std::nullopt;
        }
        if (!doc.is_object()) {
            Error("", "must be a JSON object with a \"books\" array");
            return std::nullopt;
        }
        Known(doc, "", {"books"});
        const auto books = doc.find("books");
        if (books == doc.end() || !books->is_array()) {
            Error("books", "must be an array of books");
            return std::nullopt;
        }
        Manifest manifest;
        for (std::size_t i = 0; i < books->size(); ++i)
            manifest.books.push_back(Book("books[" + std::to_string(i) + "]", (*books)[i]));
        if (!errors.empty())
            return std::nullopt;
        return manifest;
    }

  private:
    std::vector<std::string>& errors;
    std::vector<fs::path> folders;

    void Error(const std::string& where, const std::string& message) {
        errors.push_back((where.empty() ? "" : where + ": ") + message);
    }

    void Known(const Json& object, const std::string& where, std::initializer_list<const char*> keys) {
        for (const auto& [key, value] : object.items()) {
            bool known = false;
            for (const char* k : keys)
                known = known || key == k;
            if (!known) {
                std::string list;
                for (const char* k : keys)
                    list += std::string(list.empty() ? "" : ", ") + k;
                Error(where.empty() ? key : where + "." + key, "unknown member (known here: " + list + ")");
            }
        }
    }

    std::string String(const Json& value, const std::string& where) {
        if (!value.is_string()) {
            Error(where, "must be a text");
            return {};
        }
        return value.get<std::string>();
    }

    Texts Languages(const Json& book, const char* key, const std::string& where) {
        Texts t;
        const auto it = book.find(key);
        const std::string at = where + "." + key;
        if (it == book.end()) {
            Error(at, "is missing");
            return t;
        }
        if (!it->is_object()) {
            Error(at, "must be an object with the texts \"ru\", \"uz\", \"en\" and \"jp\"");
            return t;
        }
        Known(*it, at, {"ru", "uz", "en", "jp"});
        for (auto [language, out] : {std::pair{"ru", &t.ru}, {"uz", &t.uz}, {"en", &t.en}, {"jp", &t.jp}})
            if (const auto v = it->find(language); v != it->end())
                *out = String(*v, at + "." + language);
        return t;
    }

    // The file `value` names, looked up in the manifest's folder and then the others.
    std::string File(const Json& value, const std::string& where) {
        const std::string given = String(value, where);
        if (given.empty()) {
            if (value.is_string())
                Error(where, "names no file");
            return {};
        }
        const fs::path p(given);
        if (p.is_absolute()) {
            if (engine::Files::IsFile(p.string()))
                return p.string();
            Error(where, given + " is not a file");
            return {};
        }
        std::string looked;
        for (const fs::path& folder : folders) {
            const fs::path candidate = folder / p;
            if (engine::Files::IsFile(candidate.string()))
                return candidate.lexically_normal().string();
            looked += std::string(looked.empty() ? "" : ", ") + folder.string();
        }
        Error(where, given + " is in none of: " + looked);
        return {};
    }

    void ServedName(const std::string& name, const std::string& where) {
        if (!engine::Files::IsPlainFileName(name) || !ContentCheck::IsServableName(name))
            Error(where, "\"" + name +
                             "\" cannot be served as it stands: use a plain file name without spaces, "
                             "\"?\", \"#\" or \"%\"");
    }

    ManifestVideo Video(const Json& entry, const std::string& where) {
        ManifestVideo video;
        if (entry.is_string()) {
            video.file = File(entry, where);
            video.name = fs::path(entry.get<std::string>()).filename().string();
            ServedName(video.name, where);
            return video;
        }
        if (!entry.is_object()) {
            Error(where, "must be a file name or an object with \"name\" and \"file\", or \"name\", "
                         "\"picture\" and \"audio\"");
            return video;
        }
        Known(entry, where, {"name", "file", "picture", "audio"});
        const bool hasFile = entry.contains("file");
        const bool muxed = entry.contains("picture") || entry.contains("audio");
        if (hasFile == muxed) {
            Error(where, "needs either \"file\" (a finished video) or \"picture\" and \"audio\" (to mux)");
            return video;
        }
        if (const auto name = entry.find("name"); name != entry.end())
            video.name = String(*name, where + ".name");
        if (hasFile) {
            video.file = File(entry["file"], where + ".file");
            if (video.name.empty() && entry["file"].is_string())
                video.name = fs::path(entry["file"].get<std::string>()).filename().string();
        } else {
            if (video.name.empty())
                Error(where + ".name", "is missing: a muxed video needs the name it is served under");
            if (!entry.contains("picture"))
                Error(where + ".picture", "is missing");
            else
                video.picture = File(entry["picture"], where + ".picture");
            const auto audio = entry.find("audio");
            if (audio == entry.end() || !audio->is_object()) {
                Error(where + ".audio", "must be an object with an audio file for \"ru\", \"uz\", \"en\" "
                                        "(and \"jp\")");
            } else {
                Known(*audio, where + ".audio", {"ru", "uz", "en", "jp"});
                for (const char* language : {"ru", "uz", "en", "jp"}) {
                    const auto file = audio->find(language);
                    if (file != audio->end())
                        video.audio.push_back(File(*file, where + ".audio." + language));
                    else if (std::string(language) != "jp")
                        Error(where + ".audio." + language, "is missing");
                }
            }
        }
        if (!video.name.empty())
            ServedName(video.name, where + ".name");
        return video;
    }

    ManifestBook Book(const std::string& where, const Json& book) {
        ManifestBook out;
        if (!book.is_object()) {
            Error(where, "must be an object");
            return out;
        }
        Known(book, where, {"name", "subname", "description", "icon", "icon_jp", "videos"});
        out.name = Languages(book, "name", where);
        out.subname = Languages(book, "subname", where);
        out.description = Languages(book, "description", where);
        if (const auto icon = book.find("icon"); icon == book.end())
            Error(where + ".icon", "is missing");
        else
            out.icon = File(*icon, where + ".icon");
        if (const auto icon = book.find("icon_jp"); icon != book.end())
            out.iconJp = File(*icon, where + ".icon_jp");
        if (!out.icon.empty())
            ServedName(fs::path(out.icon).filename().string(), where + ".icon");
        if (!out.iconJp.empty())
            ServedName(fs::path(out.iconJp).filename().string(), where + ".icon_jp");
        const auto videos = book.find("videos");
        if (videos == book.end() || !videos->is_array()) {
            Error(where + ".videos", "must be an array of videos");
            return out;
        }
        for (std::size_t k = 0; k < videos->size(); ++k)
            out.videos.push_back(Video((*videos)[k], where + ".videos[" + std::to_string(k) + "]"));
        return out;
    }
};

} // namespace

std::optional<Manifest> ManifestReader::Read(const std::string& path,
                                             const std::vector<std::string>& searchFolders,
                                             std::vector<std::string>& errors) {
    const auto text = engine::Files::ReadAllText(path);
    if (!text) {
        errors.push_back("cannot read " + path);
        return std::nullopt;
    }
    auto manifest = Reader(path, searchFolders, errors).Read(*text);
    if (manifest)
        manifest->path = path;
    return manifest;
}

} // namespace publish
