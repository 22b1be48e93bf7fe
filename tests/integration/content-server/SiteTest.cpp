// The content server with a site folder (the web app): its files at the
// site's root, the cross-origin isolation headers on every answer, and a
// precompressed copy for a client that takes gzip.

#include "ServerFixture.h"
#include "support/HttpProbe.h"

#include <gtest/gtest.h>

#include <fstream>

namespace servertest {
namespace {

// Runs a second content server beside the fixture's own, over the same served folder but with a
// site folder added, and checks what each answers. SiteUrl() leads to the server with the site,
// Origin() to the one without. Tests write their site files after that server has started and then
// fetch them, so it has to find files that appear while it runs. It is started after the fixture's
// setup and destroyed before the fixture's teardown.
class SiteTest : public ServerFixture {
  protected:
    void SetUp() override {
        // Has to come first: root goes into the options below and has no value in the fixture's
        // declaration.
        ServerFixture::SetUp();
        site = temp / "site";
        std::filesystem::create_directories(site);
        contentserver::ServerOptions options;
        // Port 0 lets the system pick a free port; Port() gives the real number once the server
        // has started.
        options.port = 0;
        options.root = root;
        options.site = site;
        options.log = [](const std::string&) {};
        withSite = std::make_unique<contentserver::ContentServer>(options);
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(withSite->Start()) << withSite->LastError();
    }

    void TearDown() override {
        // Stopped first, because it serves folders that belong to the fixture.
        withSite.reset();
        ServerFixture::TearDown();
    }

    void WriteSiteFile(const std::string& name, const std::string& bytes) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a fetch follows. Binary mode keeps line ends unchanged.
        std::ofstream(site / name, std::ios::binary) << bytes;
    }

    // The path starts with a slash, unlike the names passed to Url().
    std::string SiteUrl(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(withSite->Port()) + path;
    }

    std::filesystem::path site;
    std::unique_ptr<contentserver::ContentServer> withSite;
};

TEST_F(SiteTest, TheRootIsTheAppsPageAndEveryAnswerIsCrossOriginIsolated) {
    WriteSiteFile("index.html", "<!doctype html><title>app</title>");
    WriteSiteFile("app.js", "console.log(1)");
    WriteFile("booksData.json", "[]");

    struct Case {
        std::string path;
        long status;
        std::string type;
    };
    // An empty type skips the content type check. The 404 is in the list because error answers
    // must carry the isolation headers too.
    const Case cases[] = {
        {"/", 200, "text/html; charset=utf-8"},
        {"/app.js", 200, "text/javascript"},
        {"/public/files/booksData.json", 200, "application/json"},
        {"/missing.js", 404, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const CurlResult r = CurlFetch({.url = SiteUrl(c.path)});
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, c.status);
        if (!c.type.empty())
            EXPECT_EQ(r.Header("content-type"), c.type);
        EXPECT_EQ(r.Header("cross-origin-opener-policy"), "same-origin");
        EXPECT_EQ(r.Header("cross-origin-embedder-policy"), "require-corp");
    }
    EXPECT_EQ(CurlFetch({.url = SiteUrl("/")}).body, "<!doctype html><title>app</title>");
}

TEST_F(SiteTest, APrecompressedCopyGoesToAClientThatTakesItsEncoding) {
    const std::string plain = PatternBytes(5000);
    const std::string brotli = "stands for the brotli bytes";
    const std::string gzip = "stands for the gzip bytes";
    // The three files differ in content, so the body alone shows which one was sent.
    WriteSiteFile("app.wasm", plain);
    WriteSiteFile("app.wasm.br", brotli);
    WriteSiteFile("app.wasm.gz", gzip);

    struct Case {
        const char* what;
        std::vector<std::string> headers;
        std::string encoding; // empty: the file as it is
    };
    // Brotli wins when both are accepted, even though gzip stands first in the browser's list. A
    // quality of 0 refuses an encoding, and names are compared whole, so "xbr" does not count as
    // "br".
    const Case cases[] = {
        {"a browser's list", {"Accept-Encoding: gzip, deflate, br, zstd"}, "br"},
        {"gzip only", {"Accept-Encoding: gzip"}, "gzip"},
        {"no Accept-Encoding", {}, ""},
        {"Brotli refused", {"Accept-Encoding: br;q=0, gzip"}, "gzip"},
        {"both refused", {"Accept-Encoding: gzip;q=0, br;q=0"}, ""},
        {"only names that merely hold them", {"Accept-Encoding: xbr, gzipx"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CurlResult r = CurlFetch({.url = SiteUrl("/app.wasm"), .headers = c.headers});
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.Header("content-type"), "application/wasm");
        // Expected even when the plain file is sent: a cache must know that the answer depends on
        // this request header, or it could hand a compressed copy to a client that cannot read it.
        EXPECT_EQ(r.Header("vary"), "Accept-Encoding");
        EXPECT_EQ(r.HasHeader("content-encoding"), !c.encoding.empty());
        if (!c.encoding.empty())
            EXPECT_EQ(r.Header("content-encoding"), c.encoding);
        const std::string& expected = c.encoding == "br" ? brotli : c.encoding == "gzip" ? gzip : plain;
        EXPECT_TRUE(r.body == expected) << r.body.size() << " bytes";
    }
    // A range is of the file's own bytes, whatever the client takes.
    const CurlResult range = CurlFetch(
        {.url = SiteUrl("/app.wasm"), .range = "bytes=10-19", .headers = {"Accept-Encoding: gzip"}});
    EXPECT_EQ(range.status, 206);
    EXPECT_FALSE(range.HasHeader("content-encoding"));
    // Bytes 10 to 19 inclusive are 10 bytes of the plain file, although a gzip copy exists and the
    // client accepts it.
    EXPECT_EQ(range.body, plain.substr(10, 10));
}

TEST_F(SiteTest, NothingOutsideTheSiteFolderIsServed) {
    WriteSiteFile("index.html", "app");
    // The first two paths aim at the secret file beside the site folder, with plain and with
    // encoded dots. The third encodes the slash and aims at the other server folder, root.
    for (const char* path : {"/../outside/secret.txt", "/%2e%2e/outside/secret.txt", "/..%2Froot"}) {
        SCOPED_TRACE(path);
        const CurlResult r = CurlFetch({.url = SiteUrl(path)});
        ASSERT_EQ(r.code, CURLE_OK);
        // Any of the three refusals will do; what matters is that nothing is served.
        EXPECT_TRUE(r.status == 403 || r.status == 404 || r.status == 400) << r.status;
        EXPECT_EQ(r.body.find(kSecret), std::string::npos);
    }
}

TEST_F(SiteTest, WithoutASiteTheRootIsTheShortPageAndNoIsolationHeaders) {
    // Origin() is the fixture's own server, which has no site folder.
    const CurlResult r = CurlFetch({.url = Origin() + "/"});
    ASSERT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "Book Companion content server\n");
    EXPECT_FALSE(r.HasHeader("cross-origin-opener-policy"));
    EXPECT_EQ(CurlFetch({.url = Origin() + "/app.js"}).status, 404);
}

} // namespace
} // namespace servertest
