#include "ContentBuilder.h"

#include "ContentCheck.h"
#include "MediaProbe.h"
#include "Muxer.h"
#include "SameBytes.h"

#include "engine/io/Files.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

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
    for (const ManifestBook& book : manifest.books) {
        const std::string icon = baseUrl + ServedIconName(book.icon);
        const std::string iconJp = book.iconJp.empty() ? icon : baseUrl + ServedIconName(book.iconJp);
        OrderedJson videos = OrderedJson::array();
        for (const ManifestVideo& v : book.videos)
            videos.push_back(v.name);
        books.push_back(OrderedJson{{"name", TextsJson(book.name)},
                                    {"subname", TextsJson(book.subname)},
                                    {"description", TextsJson(book.description)},
                                    {"logo", {{"ru", icon}, {"uz", icon}, {"en", icon}, {"jp", iconJp}}},
                                    {"video_ru", videos}});
    }
    return books.dump(2) + "\n";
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

    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        error("cannot make the folder " + out + ": " + ec.message());
        return result;
    }
    for (const auto& [name, source] : sources) {
        if (source.empty())
            continue;
        const fs::path target = fs::path(out) / name;
        if (SameBytes(source, target)) {
            ++result.unchanged;
            continue;
        }
        if (const auto copied = engine::Files::CopyOver(source, target.string()); !copied) {
            error(copied.error);
            continue;
        }
        ++result.copied;
    }
    for (const ManifestBook& book : manifest.books)
        for (const ManifestVideo& v : book.videos) {
            if (!v.IsMuxed())
                continue;
            std::string why;
            bool same = false;
            if (!Muxer::Mux({v.picture, v.audio}, (fs::path(out) / v.name).string(), probe, &why, &same))
                error(why);
            else if (same)
                ++result.unchanged;
            else
                ++result.muxed;
        }
    if (!result.errors.empty())
        return result;

    const auto written = engine::Files::WriteAllText((fs::path(out) / ContentCheck::kCatalogueFile).string(),
                                                     CatalogueText(manifest, base));
    if (!written) {
        error(written.error);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace publish
