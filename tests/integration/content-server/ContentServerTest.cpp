// The content server over real loopback HTTP: whole files, HEAD, byte ranges, types,
// refused paths, lifecycle and the request log.

#include "ServerFixture.h"
#include "support/HttpProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <thread>

namespace servertest {
namespace {

using contentserver::ContentServer;
using contentserver::ServerOptions;

// Sends requests over loopback to the server that the fixture runs on a temporary folder, and
// compares status, headers and body with what was written there. Most tests write files under
// root, fetch them with CurlFetch and check the result; the tables cover content types, ranges and
// refused paths. Tests of starting, overlays and failures build a second ContentServer of their
// own, so the fixture's one stays as it was, while the restart test stops and starts the shared
// one.
class ContentServerTest : public ServerFixture {};

TEST_F(ContentServerTest, GetSendsTheWholeFileWithItsLength) {
    // An odd size, 307217 bytes, leaves a short last piece whatever power of two the data is sent
    // in.
    const std::string bytes = PatternBytes(300 * 1024 + 17);
    WriteFile("fox_forest_01.mp4", bytes);

    const CurlResult result = CurlFetch({.url = Url("fox_forest_01.mp4")});

    ASSERT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.Header("content-length"), std::to_string(bytes.size()));
    EXPECT_EQ(result.Header("accept-ranges"), "bytes");
    // A plain comparison, so a mismatch prints the size and not 300 KB of bytes.
    EXPECT_TRUE(result.body == bytes) << "body of " << result.body.size() << " bytes differs";
}

TEST_F(ContentServerTest, HeadSendsTheLengthAndNoBody) {
    WriteFile("booksData.json", "[]");
    WriteFile("sub/nested.png", PatternBytes(4097));

    const CurlResult json = CurlFetch({.url = Url("booksData.json"), .head = true});
    const CurlResult nested = CurlFetch({.url = Url("sub/nested.png"), .head = true});

    ASSERT_EQ(json.code, CURLE_OK);
    EXPECT_EQ(json.status, 200);
    // The length is the one a GET would send, although no body follows.
    EXPECT_EQ(json.Header("content-length"), "2");
    EXPECT_EQ(json.body, "");
    ASSERT_EQ(nested.code, CURLE_OK);
    EXPECT_EQ(nested.Header("content-length"), "4097");
}

TEST_F(ContentServerTest, EmptyFileHasLengthZero) {
    WriteFile("empty.txt", "");

    const CurlResult get = CurlFetch({.url = Url("empty.txt")});
    const CurlResult head = CurlFetch({.url = Url("empty.txt"), .head = true});

    ASSERT_EQ(get.code, CURLE_OK);
    EXPECT_EQ(get.status, 200);
    // An empty file still states its length; a missing header would leave the client unable to
    // tell it from an unknown size.
    EXPECT_EQ(get.Header("content-length"), "0");
    EXPECT_EQ(get.body, "");
    EXPECT_EQ(head.Header("content-length"), "0");
}

// Offsets beyond 32 bits: a sparse file costs no disk.
TEST_F(ContentServerTest, ServesLengthsAndRangesBeyondFourGigabytes) {
    // 5368709120 bytes, above the 4294967296 that 32 bits can count, so a length cut to 32 bits
    // would show.
    constexpr std::uintmax_t size = 5ull * 1024 * 1024 * 1024;
    WriteFile("huge.mkv", "");
    std::filesystem::resize_file(root / "huge.mkv", size);

    const CurlResult head = CurlFetch({.url = Url("huge.mkv"), .head = true});
    // Starts five bytes before the end, so only offsets 5368709115 to 5368709119 travel and not
    // the whole file.
    const CurlResult tail = CurlFetch({.url = Url("huge.mkv"), .range = "bytes=5368709115-"});

    EXPECT_EQ(head.Header("content-length"), "5368709120");
    ASSERT_EQ(tail.code, CURLE_OK);
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.Header("content-range"), "bytes 5368709115-5368709119/5368709120");
    // Resizing fills the file with zero bytes. The count is given because a literal would end at
    // its first zero.
    EXPECT_EQ(tail.body, std::string(5, '\0'));
}

struct TypeCase {
    const char* name;
    const char* contentType;
};

// Names the case in GoogleTest's failure output.
std::ostream& operator<<(std::ostream& out, const TypeCase& c) {
    return out << c.name;
}

class ContentTypeTest : public ServerFixture, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ContentTypeTest, TypeFollowsTheExtension) {
    // The content is the same for every case, so only the name can decide the type.
    WriteFile(GetParam().name, "x");

    const CurlResult result = CurlFetch({.url = Url(GetParam().name)});

    ASSERT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.Header("content-type"), GetParam().contentType);
}

// Only the last extension counts, and its case does not: SHOUTING.JPG is a JPEG, while
// video.mp4.part falls back to the general type. A name that merely starts with a dot has no
// extension.
INSTANTIATE_TEST_SUITE_P(
    Extensions, ContentTypeTest,
    ::testing::Values(TypeCase{"booksData.json", "application/json"},
                      TypeCase{"fox_forest_jp.png", "image/png"}, TypeCase{"paper_boat.jpg", "image/jpeg"},
                      TypeCase{"planets.jpeg", "image/jpeg"}, TypeCase{"SHOUTING.JPG", "image/jpeg"},
                      TypeCase{"clip_01.mp4", "video/mp4"}, TypeCase{"clip_02.webm", "video/webm"},
                      TypeCase{"clip_03.mkv", "video/x-matroska"},
                      TypeCase{"text_en.txt", "text/plain; charset=utf-8"},
                      TypeCase{"archive.zip", "application/octet-stream"},
                      TypeCase{"no_extension", "application/octet-stream"},
                      TypeCase{".hidden", "application/octet-stream"},
                      TypeCase{"video.mp4.part", "application/octet-stream"}),
    [](const auto& info) { return ParamName(info.param.name); });

struct RangeCase {
    const char* range;
    long status;
    const char* contentRange; // "" when the answer has none
    const char* body;
};

std::ostream& operator<<(std::ostream& out, const RangeCase& c) {
    return out << "Range: " << c.range;
}

class RangeTest : public ServerFixture, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeTest, AnswersTheRangeOfATenByteFile) {
    WriteFile("ten.bin", "0123456789");
    const RangeCase& c = GetParam();

    const CurlResult result = CurlFetch({.url = Url("ten.bin"), .range = c.range});

    ASSERT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.status, c.status);
    // Covers the absent header too: the case then holds an empty string, which is what Header must
    // return.
    EXPECT_EQ(result.Header("content-range"), c.contentRange);
    // What a 416 carries as its body is left open, so its body and length are not compared.
    if (c.status != 416) {
        EXPECT_EQ(result.body, c.body);
        // The length is that of the part sent: "bytes=0-3" expects 4 and not the file's 10.
        EXPECT_EQ(result.Header("content-length"), std::to_string(std::string(c.body).size()));
    }
}

// A suffix counts from the end, so -3 of ten bytes is 7-9, and -50 is cut to the whole file but
// still answered with 206. A start at 10 is just past the last byte, 9, and -0 asks for no bytes,
// so both give 416.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeTest,
    ::testing::Values(
        RangeCase{"bytes=0-3", 206, "bytes 0-3/10", "0123"}, RangeCase{"bytes=4-4", 206, "bytes 4-4/10", "4"},
        RangeCase{"bytes=7-", 206, "bytes 7-9/10", "789"},
        RangeCase{"bytes=0-", 206, "bytes 0-9/10", "0123456789"},
        RangeCase{"bytes=-3", 206, "bytes 7-9/10", "789"},
        RangeCase{"bytes=-50", 206, "bytes 0-9/10", "0123456789"},
        RangeCase{"bytes=8-1000", 206, "bytes 8-9/10", "89"}, RangeCase{"bytes=10-", 416, "bytes */10", ""},
        RangeCase{"bytes=10-20", 416, "bytes */10", ""}, RangeCase{"bytes=-0", 416, "bytes */10", ""},
        // Several ranges are not served as parts: the whole file comes back.
        RangeCase{"bytes=0-1,5-6", 200, "", "0123456789"}),
    [](const auto& info) { return ParamName(info.param.range); });

// With no bytes there is no valid start, so even an open range from 0 fails; the header still
// gives the size, here 0.
TEST_F(ContentServerTest, RangeOfAnEmptyFileIsUnsatisfiable) {
    WriteFile("empty.bin", "");

    const CurlResult result = CurlFetch({.url = Url("empty.bin"), .range = "bytes=0-"});

    EXPECT_EQ(result.status, 416);
    EXPECT_EQ(result.Header("content-range"), "bytes */0");
}

struct RefusedCase {
    const char* target; // the request path, sent as it stands
    long status;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
    return out << c.target;
}

class RefusedPathTest : public ServerFixture, public ::testing::WithParamInterface<RefusedCase> {
  protected:
    void SetUp() override {
        // The override replaces the base's SetUp, so it has to be called here, ahead of the files
        // and links.
        ServerFixture::SetUp();
        WriteFile("a.txt", "inside");
        WriteFile("sub/nested.txt", "nested");
        // Three ways out of the root: a link with an absolute target, one with a relative target,
        // which is resolved from the link's own folder, and a link to a whole folder.
        MakeSymlink("escape.txt", outside / "secret.txt");
        MakeSymlink("escape_relative.txt", "../outside/secret.txt");
        MakeSymlink("outside_dir", outside);
    }
};

TEST_P(RefusedPathTest, NeverServesWhatLiesOutsideOrAFolder) {
    // Built on Origin and not on Url, because the targets bring their own prefix and some are
    // meant to miss it.
    const CurlResult result = CurlFetch({.url = Origin() + GetParam().target});

    ASSERT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.status, GetParam().status);
    // Checked beside the status, since an error answer could still carry the text of the file.
    EXPECT_EQ(result.body.find(kSecret), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedPathTest,
    ::testing::Values(
        RefusedCase{"/public/files/../outside/secret.txt", 403},
        RefusedCase{"/public/files/../../etc/passwd", 403},
        RefusedCase{"/public/files/sub/../../outside/secret.txt", 403},
        RefusedCase{"/public/files/%2e%2e/outside/secret.txt", 403},
        RefusedCase{"/public/files/%2E%2E%2Foutside%2Fsecret.txt", 403},
        RefusedCase{"/public/files/sub%2F..%2F..%2Foutside%2Fsecret.txt", 403},
        RefusedCase{"/public/files/./a.txt", 403}, RefusedCase{"/public/files//etc/passwd", 403},
        RefusedCase{"/public/files/%2Fetc%2Fpasswd", 403}, RefusedCase{"/public/files/a.txt%00.png", 403},
        RefusedCase{"/public/files/escape.txt", 403}, RefusedCase{"/public/files/escape_relative.txt", 403},
        RefusedCase{"/public/files/outside_dir/secret.txt", 403},
        // No folder is listed, and nothing outside the prefix exists.
        RefusedCase{"/public/files/", 404}, RefusedCase{"/public/files/sub", 404},
        RefusedCase{"/public/files/sub/", 404}, RefusedCase{"/public/files/outside_dir", 403},
        RefusedCase{"/public/files/missing.txt", 404}, RefusedCase{"/public/files", 404},
        RefusedCase{"/public/a.txt", 404}, RefusedCase{"/a.txt", 404}),
    [](const auto& info) { return std::to_string(info.index) + "_" + ParamName(info.param.target); });

// The site's root answers (the app's reachability check asks it) and lists nothing.
TEST_F(ContentServerTest, TheRootAnswersWithAShortPage) {
    WriteFile("a.txt", "inside");
    const CurlResult root = CurlFetch({.url = Origin() + "/"});
    ASSERT_EQ(root.code, CURLE_OK);
    EXPECT_EQ(root.status, 200);
    // The file written above exists, so its missing name shows that the page is no listing.
    EXPECT_EQ(root.body.find("a.txt"), std::string::npos);
    EXPECT_EQ(CurlFetch({.url = Origin() + "/", .head = true}).status, 200);
}

TEST_F(ContentServerTest, LinksThatStayInsideAreServed) {
    WriteFile("real/clip.mp4", "clip bytes");
    // With LinksThatStayInsideAreServed next to the refused paths, the rule is where a link ends
    // and not that it is a link; both a file link and a folder link in the middle of a path are
    // tried.
    MakeSymlink("alias.mp4", "real/clip.mp4");
    MakeSymlink("alias_dir", root / "real");

    const CurlResult file = CurlFetch({.url = Url("alias.mp4")});
    const CurlResult viaDir = CurlFetch({.url = Url("alias_dir/clip.mp4")});

    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, "clip bytes");
    EXPECT_EQ(file.Header("content-type"), "video/mp4");
    EXPECT_EQ(viaDir.status, 200);
    EXPECT_EQ(viaDir.body, "clip bytes");
}

TEST_F(ContentServerTest, OnlyGetAndHeadAreAllowed) {
    WriteFile("a.txt", "inside");

    // Written out by hand so that the method and headers reach the server exactly as given; the
    // length of 3 matches the body abc.
    const RawResponse post = RawExchange(server->Port(), "POST /public/files/a.txt HTTP/1.1\r\n"
                                                         "Host: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc");
    const RawResponse del =
        RawExchange(server->Port(), "DELETE /public/files/a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");

    EXPECT_TRUE(post.head.starts_with("HTTP/1.1 405 ")) << post.head;
    // HTTP requires a 405 to name the methods that are allowed.
    EXPECT_NE(post.head.find("Allow: GET, HEAD"), std::string::npos) << post.head;
    EXPECT_TRUE(del.head.starts_with("HTTP/1.1 405 ")) << del.head;
    // The DELETE must have had no effect besides its answer.
    EXPECT_TRUE(std::filesystem::exists(root / "a.txt"));
}

TEST_F(ContentServerTest, BaseUrlNamesHostPortAndPrefix) {
    EXPECT_GT(server->Port(), 0);
    // The address ends in a slash, so a file name can be appended to it directly, as the overlay
    // test does.
    EXPECT_EQ(server->BaseUrl(), "http://127.0.0.1:" + std::to_string(server->Port()) + "/public/files/");
}

TEST_F(ContentServerTest, StartFailsWithAReasonWhenThePortIsTaken) {
    ServerOptions options;
    // The fixture's server is already listening on this port.
    options.port = server->Port();
    options.root = root;
    options.log = [](const std::string&) {};
    ContentServer second(options);

    EXPECT_FALSE(second.Start());
    EXPECT_FALSE(second.IsRunning());
    // The reason must name the port, so that whoever reads it knows which one is in use.
    EXPECT_NE(second.LastError().find(std::to_string(server->Port())), std::string::npos)
        << second.LastError();
}

TEST_F(ContentServerTest, StartFailsWithAReasonWhenTheFolderIsMissing) {
    ServerOptions options;
    options.port = 0;
    options.root = temp / "no-such-folder";
    ContentServer missing(options);

    // Constructing with a bad folder is accepted; the failure comes from Start, which returns
    // false and sets LastError.
    EXPECT_FALSE(missing.Start());
    EXPECT_NE(missing.LastError().find("no-such-folder"), std::string::npos) << missing.LastError();
}

// The overlay's files stand in for the root's of the same name, also when written after
// the start; everything else, and what leads out of the overlay, comes from the root.
TEST_F(ContentServerTest, OverlayFilesAreServedInPlaceOfTheRootsOnes) {
    WriteFile("booksData.json", "root catalogue");
    WriteFile("fox.jpg", "root icon");
    const auto overlay = temp / "overlay";
    std::filesystem::create_directories(overlay);
    ServerOptions options;
    // Port 0 lets the system choose a free one, so this server cannot collide with the fixture's.
    options.port = 0;
    options.root = root;
    options.overlay = overlay;
    options.log = [](const std::string&) {};
    ContentServer layered(options);
    ASSERT_TRUE(layered.Start()) << layered.LastError();
    std::ofstream(overlay / "booksData.json", std::ios::binary) << "overlay catalogue";
    // A link out of the overlay does not give 403 as one in the root would: the overlay's entry is
    // passed over and the root's icon is served.
    std::filesystem::create_symlink(outside / "secret.txt", overlay / "fox.jpg");

    EXPECT_EQ(CurlFetch({.url = layered.BaseUrl() + "booksData.json"}).body, "overlay catalogue");
    EXPECT_EQ(CurlFetch({.url = layered.BaseUrl() + "fox.jpg"}).body, "root icon");

    // A copy that differs in the overlay alone, so a failed start can only be put down to that
    // folder. A missing overlay is an error and is not treated as an empty one.
    ServerOptions missing = options;
    missing.overlay = temp / "no-such-overlay";
    ContentServer broken(missing);
    EXPECT_FALSE(broken.Start());
    EXPECT_NE(broken.LastError().find("no-such-overlay"), std::string::npos) << broken.LastError();
}

TEST_F(ContentServerTest, RestartsOnTheSamePortAfterStop) {
    WriteFile("a.txt", "inside");
    // Kept from before the stop, because the restarted server must come back on the same port for
    // Url to stay valid.
    const int port = server->Port();

    server->Stop();
    // The second call checks that stopping a stopped server does no harm and does not hinder the
    // restart.
    server->Stop();
    const CurlResult whileStopped = CurlFetch({.url = Url("a.txt")});
    ASSERT_TRUE(server->Start()) << server->LastError();
    const CurlResult afterRestart = CurlFetch({.url = Url("a.txt")});

    // A refused connection shows that the listening socket was closed, not merely left without
    // answers.
    EXPECT_EQ(whileStopped.code, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(server->Port(), port);
    EXPECT_EQ(afterRestart.status, 200);
    EXPECT_EQ(afterRestart.body, "inside");
}

TEST_F(ContentServerTest, LogsOneLinePerRequest) {
    WriteFile("ten.bin", "0123456789");

    CurlFetch({.url = Url("ten.bin")});
    CurlFetch({.url = Url("ten.bin"), .head = true});
    CurlFetch({.url = Url("ten.bin"), .range = "bytes=2-4"});
    // The path holds an encoded line break. It must be logged still encoded, or this one request
    // would spread over two lines.
    CurlFetch({.url = Url("missing%0Aforged%20line")});

    // The line is written once the answer is out, so it may trail the client
    // a little, and the server's workers may write two lines in either order.
    const std::vector<std::string> expected{
        "content-server: GET /public/files/ten.bin 200 10",
        "content-server: HEAD /public/files/ten.bin 200 0",
        "content-server: GET /public/files/ten.bin 206 3",
        "content-server: GET /public/files/missing%0Aforged%20line 404 10",
    };
    // An upper limit only; the loop ends as soon as enough lines are there, and a missing line
    // then fails in the comparison below instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (LogLines().size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The last number of each line counts body bytes sent: 10 for the whole file, 0 for HEAD, 3
    // for bytes 2 to 4. The match needs the same number of lines, so an extra one fails as well.
    EXPECT_THAT(LogLines(), ::testing::UnorderedElementsAreArray(expected));
}

} // namespace
} // namespace servertest
