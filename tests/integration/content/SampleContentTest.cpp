// The sample content the launcher serves by default: its catalogue keeps the shape the app
// reads, and every icon it names is served by the content server.

#include "ContentServer.h"
#include "support/HttpProbe.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace servertest {
namespace {

const std::filesystem::path kSampleFiles = std::filesystem::path(BC_GENERATED_CONTENT_DIR) / "files";
// Logo URLs in the catalogue start with this; what follows is the icon's file name in
// kSampleFiles.
constexpr std::string_view kCatalogueBase = "http://127.0.0.1:4000/public/files/";

nlohmann::json LoadCatalogue() {
    std::ifstream file(kSampleFiles / "booksData.json", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // With exceptions off, a missing or malformed file gives a discarded value, for which
    // is_array() is false. The callers' assertions then report it instead of a thrown exception.
    return nlohmann::json::parse(text.str(), nullptr, false);
}

// Accepts a name that stays directly inside the folder it is joined to: no separators of either
// kind, and neither of the dot names.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

TEST(SampleContentTest, CatalogueHasTheShapeTheAppReads) {
    const nlohmann::json books = LoadCatalogue();
    ASSERT_TRUE(books.is_array()) << "booksData.json must be one JSON array";
    EXPECT_GE(books.size(), 5u);

    std::set<std::string> bookIds;
    int withJapanese = 0;
    int withoutJapanese = 0;
    for (const auto& book : books) {
        for (const char* key : {"name", "subname", "description", "logo"}) {
            // This has to stop the test, since the lines below index the const book with these
            // keys, and operator[] on a const object requires the key to exist.
            ASSERT_TRUE(book.contains(key) && book[key].is_object()) << key << " in " << book.dump();
            for (const char* language : {"ru", "uz", "en", "jp"}) {
                EXPECT_TRUE(book[key].contains(language) && book[key][language].is_string())
                    << key << "." << language << " in " << book.dump();
            }
        }
        // The English name serves as the book's identity; insert().second is false when an earlier
        // book already had it.
        const std::string bookId = book["name"].value("en", "");
        EXPECT_FALSE(bookId.empty());
        EXPECT_TRUE(bookIds.insert(bookId).second) << "two books named " << bookId;
        (book["name"].value("jp", "").empty() ? withoutJapanese : withJapanese)++;

        // The jp logo is required even for a book whose jp name is empty.
        for (const char* language : {"ru", "jp"}) {
            const std::string url = book["logo"].value(language, "");
            // Must hold before substr, which throws when the URL is shorter than the prefix.
            ASSERT_TRUE(url.starts_with(kCatalogueBase)) << url;
            const std::string icon = url.substr(kCatalogueBase.size());
            EXPECT_TRUE(IsPlainFileName(icon)) << url;
            ASSERT_TRUE(std::filesystem::is_regular_file(kSampleFiles / icon)) << icon << " is missing";
            // The limit is 30720 bytes. file_size throws for a missing file, hence the assertion
            // before it.
            EXPECT_LE(std::filesystem::file_size(kSampleFiles / icon), 30u * 1024) << icon;
        }

        ASSERT_TRUE(book.contains("video_ru") && book["video_ru"].is_array()) << bookId;
        EXPECT_GE(book["video_ru"].size(), 2u) << bookId;
        EXPECT_LE(book["video_ru"].size(), 4u) << bookId;
        // Created anew for each book, so a repeat is an error within one book but not across two.
        std::set<std::string> videos;
        for (const auto& video : book["video_ru"]) {
            ASSERT_TRUE(video.is_string());
            EXPECT_TRUE(IsPlainFileName(video)) << video;
            EXPECT_TRUE(videos.insert(video).second) << "video listed twice in " << bookId << ": " << video;
        }
    }
    EXPECT_GE(withJapanese, 1);
    EXPECT_GE(withoutJapanese, 1) << "one book has no Japanese edition";
}

TEST(SampleContentTest, ServerSendsTheCatalogueAndEveryIcon) {
    contentserver::ServerOptions options;
    // Port 0 lets the system choose a free one, so BaseUrl() is known only after Start().
    options.port = 0;
    options.root = kSampleFiles;
    options.log = [](const std::string&) {};
    contentserver::ContentServer server(options);
    ASSERT_TRUE(server.Start()) << server.LastError();

    const CurlResult catalogue = CurlFetch({.url = server.BaseUrl() + "booksData.json"});
    ASSERT_EQ(catalogue.status, 200);
    EXPECT_EQ(catalogue.Header("content-type"), "application/json");
    const nlohmann::json books = nlohmann::json::parse(catalogue.body, nullptr, false);
    ASSERT_TRUE(books.is_array());

    for (const auto& book : books) {
        for (const char* language : {"ru", "jp"}) {
            const std::string url = book["logo"].value(language, "");
            // The URL names the catalogue's fixed host and port, not those of this server. Only
            // the file name is kept and then requested from BaseUrl().
            const std::string icon = url.substr(kCatalogueBase.size());
            const CurlResult result = CurlFetch({.url = server.BaseUrl() + icon});
            EXPECT_EQ(result.status, 200) << icon;
            // An icon whose name doesn't end in .png is expected to be a JPEG.
            EXPECT_EQ(result.Header("content-type"), icon.ends_with(".png") ? "image/png" : "image/jpeg")
                << icon;
            EXPECT_EQ(result.Header("content-length"), std::to_string(result.body.size())) << icon;
        }
    }
}

} // namespace
} // namespace servertest
