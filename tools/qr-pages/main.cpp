// qr-pages: writes the printable sample pages of the books of one or more
// catalogue files into a folder, numbered in the order of the files and of
// the books in them: 01_<first book>.png, 02_<second book>.png, ...
//
//   qr-pages --out DIR catalogue.json [more.json ...]
//
// The folder is the program's own: pages it did not write this time (books
// renamed or removed) are deleted. Exits non-zero when a catalogue cannot be
// read or a page cannot be made or written.

#include "QrPage.h"

#include "engine/io/Files.h"
#include "engine/io/ImageCodec.h"

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qr-pages --out DIR catalogue.json [more.json ...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string out;
    std::vector<std::string> catalogues;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--help")
            return Usage();
        else if (!a.empty() && a[0] == '-')
            return Usage();
        else
            catalogues.push_back(a);
    }
    if (out.empty() || catalogues.empty())
        return Usage();

    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "qr-pages: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }

    std::set<std::string> written;
    int bookNumber = 0;
    for (const std::string& file : catalogues) {
        const auto text = engine::Files::ReadAllText(file);
        if (!text) {
            std::fprintf(stderr, "qr-pages: cannot read %s\n", file.c_str());
            return 1;
        }
        std::string error;
        const auto books = qrpages::QrPage::ReadCatalogue(*text, &error);
        if (!books) {
            std::fprintf(stderr, "qr-pages: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        for (const qrpages::PageBook& book : *books) {
            if (book.videos.empty())
                continue; // nothing to scan
            ++bookNumber;
            int pageOfBook = 1;
            for (std::size_t first = 0; first < book.videos.size();
                 first += qrpages::QrPage::kCodesPerPage, ++pageOfBook) {
                const auto page = qrpages::QrPage::Render(book, static_cast<int>(first), &error);
                if (!page) {
                    std::fprintf(stderr, "qr-pages: %s: %s\n", book.title.c_str(), error.c_str());
                    return 1;
                }
                const std::string name = qrpages::QrPage::FileName(bookNumber, book.title, pageOfBook);
                const auto png = engine::ImageCodec::EncodePng(*page);
                const auto result =
                    engine::Files::WriteAllBytes((std::filesystem::path(out) / name).string(), png);
                if (png.empty() || !result) {
                    std::fprintf(stderr, "qr-pages: cannot write %s: %s\n", name.c_str(),
                                 result.error.c_str());
                    return 1;
                }
                written.insert(name);
            }
        }
    }

    // Pages of an earlier run that this one did not write.
    const std::regex ours("[0-9][0-9]+_.*\\.png");
    for (const auto& entry : std::filesystem::directory_iterator(out, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && std::regex_match(name, ours) && !written.count(name))
            std::filesystem::remove(entry.path(), ec);
    }
    std::printf("qr-pages: %zu pages in %s\n", written.size(), out.c_str());
    return 0;
}
