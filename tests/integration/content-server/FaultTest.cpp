// Faults set on a running content server, and its request counts.

#include "ServerFixture.h"
#include "support/HttpProbe.h"

#include <gtest/gtest.h>

#include <future>
#include <ostream>
#include <thread>

namespace servertest {
namespace {

using namespace std::chrono_literals;
using contentserver::Fault;

// Sets faults on a running content server and checks what a client then receives, along with the
// server's request counts. SetUp puts a small JSON file and a larger clip into the served folder;
// a test then sets a fault under a file's name, fetches it and compares status, headers and body.
// Fetches go through curl when its verdict matters, and through a raw exchange when the exact
// bytes of the head or the end of the body matter. Faults and counts live in the server, so a
// fault has to be set before the fetch it should affect and stays until it is replaced or cleared.
class FaultTest : public ServerFixture {
  protected:
    void SetUp() override {
        // The fixture declares root and server without values, so its SetUp has to run before a
        // file is written or a fault is set.
        ServerFixture::SetUp();
        WriteFile("booksData.json", "[]");
        // The clip is a member initialiser, so its 204803 bytes exist before SetUp runs.
        WriteFile("clip.mp4", clip);
    }

    // More than one chunk of the server's reads, so that drops land mid-body.
    const std::string clip = PatternBytes(200 * 1024 + 3);
};

struct StatusCase {
    int status;
    bool head;
};

// GoogleTest finds this operator through the type's namespace and uses it to print the parameter,
// as in "HEAD 404"; without it a failure would show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const StatusCase& c) {
    return out << (c.head ? "HEAD " : "GET ") << c.status;
}

// FaultTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class StatusFaultTest : public FaultTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusFaultTest, AnswersWithTheStatusAndLeavesOtherPathsAlone) {
    server->SetFault("clip.mp4", {.status = GetParam().status});

    const CurlResult faulty = CurlFetch({.url = Url("clip.mp4"), .head = GetParam().head});
    // Fetched while the fault is still set, which shows that it is bound to the one path.
    const CurlResult other = CurlFetch({.url = Url("booksData.json"), .head = GetParam().head});

    // An error status is still a completed transfer, so curl's own code and the HTTP status are
    // checked separately.
    ASSERT_EQ(faulty.code, CURLE_OK);
    EXPECT_EQ(faulty.status, GetParam().status);
    // The wording of an error body is left open; it just must not contain the first 64 bytes of
    // the clip.
    EXPECT_EQ(faulty.body.find(clip.substr(0, 64)), std::string::npos);
    EXPECT_EQ(other.status, 200);
}

INSTANTIATE_TEST_SUITE_P(Statuses, StatusFaultTest,
                         ::testing::Values(StatusCase{404, false}, StatusCase{404, true},
                                           StatusCase{500, false}, StatusCase{500, true},
                                           StatusCase{503, false}, StatusCase{403, true}),
                         [](const auto& info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores. 404 and 500 each occur for both methods, so the suffix
                             // keeps them apart: "404_Get" and "404_Head".
                             return std::to_string(info.param.status) + (info.param.head ? "_Head" : "_Get");
                         });

TEST_F(FaultTest, ClearingAFaultRestoresTheFile) {
    server->SetFault("clip.mp4", {.status = 500});
    // Proves that the fault is active; otherwise the 200 after clearing would show nothing.
    ASSERT_EQ(CurlFetch({.url = Url("clip.mp4")}).status, 500);

    server->ClearFault("clip.mp4");
    const CurlResult result = CurlFetch({.url = Url("clip.mp4")});

    EXPECT_EQ(result.status, 200);
    // Compared inside EXPECT_TRUE, so a mismatch does not print two bodies of 204803 bytes each.
    EXPECT_TRUE(result.body == clip);
}

TEST_F(FaultTest, AFaultForAllPathsGivesWayToAPathsOwnFault) {
    server->SetFaultForAllPaths({.status = 503});
    // Set after the general fault and for one path, this one has to win there while the general
    // one keeps answering elsewhere.
    server->SetFault("booksData.json", {.status = 404});

    EXPECT_EQ(CurlFetch({.url = Url("clip.mp4")}).status, 503);
    // No such file was written, yet the answer is 503 and not 404: the general fault also covers
    // paths without a file.
    EXPECT_EQ(CurlFetch({.url = Url("anything/else.png")}).status, 503);
    EXPECT_EQ(CurlFetch({.url = Url("booksData.json")}).status, 404);

    // Has to remove both kinds at once, the general fault and the path's own.
    server->ClearFaults();
    EXPECT_EQ(CurlFetch({.url = Url("clip.mp4")}).status, 200);
    EXPECT_EQ(CurlFetch({.url = Url("booksData.json")}).status, 200);
}

TEST_F(FaultTest, OmittedLengthSendsTheBodyChunked) {
    server->SetFault("clip.mp4", {.omitContentLength = true});

    const CurlResult get = CurlFetch({.url = Url("clip.mp4")});
    const CurlResult head = CurlFetch({.url = Url("clip.mp4"), .head = true});

    ASSERT_EQ(get.code, CURLE_OK);
    EXPECT_EQ(get.status, 200);
    EXPECT_FALSE(get.HasHeader("content-length"));
    // Without a length the client needs another mark for the end of the body, which chunked coding
    // gives. curl decodes the chunks, so the body still equals the clip.
    EXPECT_EQ(get.Header("transfer-encoding"), "chunked");
    EXPECT_TRUE(get.body == clip);
    EXPECT_EQ(head.status, 200);
    EXPECT_FALSE(head.HasHeader("content-length"));
}

TEST_F(FaultTest, OmittedLengthKeepsTheRange) {
    server->SetFault("clip.mp4", {.omitContentLength = true});

    const CurlResult result = CurlFetch({.url = Url("clip.mp4"), .range = "bytes=100-199"});

    ASSERT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.status, 206);
    EXPECT_FALSE(result.HasHeader("content-length"));
    // Both ends of a byte range are inclusive, so 100-199 is 100 bytes from offset 100.
    EXPECT_EQ(result.body, clip.substr(100, 100));
}

TEST_F(FaultTest, BogusLengthIsSentAsWrittenAndTheBodyEndsAtTheClose) {
    server->SetFault("booksData.json", {.contentLengthText = "abc"});

    // Read as raw bytes because curl reports an error for such a length, as the next test expects.
    const RawResponse get = RawExchange(server->Port(), "GET /public/files/booksData.json HTTP/1.1\r\n"
                                                        "Host: 127.0.0.1\r\n\r\n");
    const RawResponse head = RawExchange(server->Port(), "HEAD /public/files/booksData.json HTTP/1.1\r\n"
                                                         "Host: 127.0.0.1\r\n\r\n");

    ASSERT_TRUE(get.completed);
    EXPECT_TRUE(get.head.starts_with("HTTP/1.1 200 ")) << get.head;
    EXPECT_NE(get.head.find("\r\nContent-Length: abc"), std::string::npos) << get.head;
    // The search restarts one character after the start of the first match, so it can only hit
    // another header. If the first were missing, npos + 1 would wrap to 0 and the whole head would
    // be searched.
    EXPECT_EQ(get.head.find("Content-Length", get.head.find("Content-Length: abc") + 1), std::string::npos)
        << "a second Content-Length header: " << get.head;
    EXPECT_EQ(get.body, "[]");
    ASSERT_TRUE(head.completed);
    EXPECT_NE(head.head.find("\r\nContent-Length: abc"), std::string::npos) << head.head;
    // HEAD carries the same bogus header as GET but must not be followed by a body.
    EXPECT_EQ(head.body, "");
}

TEST_F(FaultTest, BogusLengthMakesCurlFail) {
    server->SetFault("booksData.json", {.contentLengthText = "abc"});

    const CurlResult result = CurlFetch({.url = Url("booksData.json")});

    // Any curl error passes; the test does not tie itself to one code.
    EXPECT_NE(result.code, CURLE_OK);
}

struct DropCase {
    // Counted in body bytes sent, not as a position in the file. With a range the count begins at
    // the start of the range.
    std::uint64_t dropAfter;
    // Empty for no range, but never null: the test and the name generator both read its first
    // character.
    const char* range;
    std::size_t firstByte; // where the sent part starts in the file
};

std::ostream& operator<<(std::ostream& out, const DropCase& c) {
    return out << "drop after " << c.dropAfter << " bytes, Range: " << c.range;
}

class DropFaultTest : public FaultTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropFaultTest, ClosesTheConnectionAfterThatManyBodyBytes) {
    const DropCase& c = GetParam();
    server->SetFault("clip.mp4", {.dropAfterBytes = c.dropAfter});
    // An empty range gives no header line at all, so the blank line that ends the request directly
    // follows Host.
    const std::string rangeLine = *c.range ? std::string("Range: ") + c.range + "\r\n" : std::string();

    const RawResponse raw = RawExchange(
        server->Port(), "GET /public/files/clip.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + rangeLine + "\r\n");
    const CurlResult viaCurl = CurlFetch({.url = Url("clip.mp4"), .range = c.range});

    ASSERT_TRUE(raw.completed);
    // For 500 bytes of "bytes=1000-" this is the slice from 1000 to 1499; for a drop after 0 it is
    // empty.
    EXPECT_EQ(raw.body, clip.substr(c.firstByte, c.dropAfter));
    // The headers still promise the whole body, or the whole range.
    EXPECT_NE(raw.head.find("Content-Length: "), std::string::npos) << raw.head;
    // curl reports a partial file because fewer bytes arrived than Content-Length promised, for
    // example 1000 of 204803.
    EXPECT_EQ(viaCurl.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(viaCurl.body.size(), c.dropAfter);
}

// Each count has to stay below the length of its answer, or nothing is cut and the check for a
// partial file fails. That length is 204803 for the whole clip and 203803 for the range from 1000.
INSTANTIATE_TEST_SUITE_P(Drops, DropFaultTest,
                         ::testing::Values(DropCase{0, "", 0}, DropCase{1, "", 0}, DropCase{1000, "", 0},
                                           DropCase{64 * 1024, "", 0}, DropCase{150000, "", 0},
                                           DropCase{500, "bytes=1000-", 1000}),
                         [](const auto& info) {
                             // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on one long sum.
                             std::string name = "After";
                             name += std::to_string(info.param.dropAfter);
                             if (*info.param.range) {
                                 name += "_";
                                 // ParamName turns "bytes=1000-" into "bytes_1000_", so the last
                                 // case is named "After500_bytes_1000_".
                                 name += ParamName(info.param.range);
                             }
                             return name;
                         });

TEST_F(FaultTest, DropBeyondTheBodyChangesNothing) {
    // The limit equals the body's 204803 bytes, the smallest value at which nothing is lost.
    server->SetFault("clip.mp4", {.dropAfterBytes = clip.size()});

    const CurlResult result = CurlFetch({.url = Url("clip.mp4")});

    EXPECT_EQ(result.code, CURLE_OK);
    EXPECT_TRUE(result.body == clip);
}

TEST_F(FaultTest, DropAppliesToAChunkedBody) {
    server->SetFault("clip.mp4", {.omitContentLength = true, .dropAfterBytes = 70000});

    const CurlResult result = CurlFetch({.url = Url("clip.mp4")});

    // A chunked body ends with a chunk of size zero; when the connection closes before it, curl
    // reports an error even though no length was promised.
    EXPECT_NE(result.code, CURLE_OK);
    // The exact count is left open: what arrived may be at most 70000 bytes and must be a prefix
    // of the clip.
    EXPECT_LE(result.body.size(), 70000u);
    EXPECT_EQ(result.body, clip.substr(0, result.body.size()));
}

TEST_F(FaultTest, StallHoldsTheAnswerBack) {
    server->SetFault("booksData.json", {.stall = 60s});

    // The client gives up after 200 ms, far inside the 60 s stall, so the test does not wait the
    // stall out.
    const CurlResult stalled = CurlFetch({.url = Url("booksData.json"), .timeout = 200ms});
    // Without this the next fetch would be held back as well. Its success also shows that the
    // server still answers after a client has given up.
    server->ClearFault("booksData.json");
    const CurlResult afterwards = CurlFetch({.url = Url("booksData.json")});

    EXPECT_EQ(stalled.code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(stalled.status, 0) << "no status line may come before the stall ends";
    EXPECT_EQ(afterwards.status, 200);
    EXPECT_EQ(afterwards.body, "[]");
}

TEST_F(FaultTest, AShortStallStillAnswers) {
    server->SetFault("booksData.json", {.stall = 50ms});

    const CurlResult result = CurlFetch({.url = Url("booksData.json")});

    EXPECT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.body, "[]");
}

TEST_F(FaultTest, StoppingEndsAStall) {
    // The 600 s stall and the client's 120 s timeout both outlast the waits of 20 s below, so a
    // request that ends within them was ended by Stop().
    server->SetFault("booksData.json", {.stall = 600s});
    // The fetch blocks for as long as the answer is held back, so it needs its own thread. The
    // future's destructor waits for that thread, also when an ASSERT leaves the test early.
    auto request = std::async(std::launch::async,
                              [this] { return CurlFetch({.url = Url("booksData.json"), .timeout = 120s}); });
    const auto arrived = std::chrono::steady_clock::now() + 10s;
    // The count rises while the answer is still held back, so it tells when the request has
    // reached the server. Stopping earlier could miss the stall; the deadline of 10 s keeps the
    // loop finite.
    while (server->RequestCount("booksData.json") == 0 && std::chrono::steady_clock::now() < arrived) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(server->RequestCount("booksData.json"), 1u);

    // Run on its own thread so that the wait below can time out and report a Stop() that hangs.
    auto stop = std::async(std::launch::async, [this] { server->Stop(); });

    ASSERT_EQ(stop.wait_for(20s), std::future_status::ready) << "Stop() waited for the stall";
    ASSERT_EQ(request.wait_for(20s), std::future_status::ready);
    // How the request ends is left open, as long as the file's content was not delivered.
    EXPECT_NE(request.get().body, "[]");
}

TEST_F(FaultTest, StoppingAbortsABodyInFlight) {
    WriteFile("huge.mp4", "");
    // Growing the file by resize_file gives 64 GiB that read as zeros, without writing them from
    // here. The transfer is then still under way when Stop() is called.
    std::filesystem::resize_file(root / "huge.mp4", 64ull * 1024 * 1024 * 1024);
    // Declared before the request's future and so destroyed after it; that future's destructor
    // waits for the thread which uses the promise.
    std::promise<void> firstBytes;
    auto request = std::async(std::launch::async, [&] {
        bool signalled = false;
        return CurlFetch({.url = Url("huge.mp4"), .timeout = 120s, .onBodyChunk = [&](std::size_t) {
                              // The callback runs for each piece of the body, and a second
                              // set_value would throw, so just the first piece signals.
                              if (!signalled) {
                                  signalled = true;
                                  firstBytes.set_value();
                              }
                              return true;
                          }});
    });
    // Stop() may only come once body bytes have arrived, or the test would not cover a body in
    // flight.
    ASSERT_EQ(firstBytes.get_future().wait_for(20s), std::future_status::ready);

    auto stop = std::async(std::launch::async, [this] { server->Stop(); });

    ASSERT_EQ(stop.wait_for(20s), std::future_status::ready) << "Stop() waited for the whole body";
    ASSERT_EQ(request.wait_for(20s), std::future_status::ready);
    // The head announced the full length, so the early close shows up as a partial file.
    EXPECT_EQ(request.get().code, CURLE_PARTIAL_FILE);
}

TEST_F(FaultTest, FaultsChangeWhileRequestsRun) {
    // Requests on several threads while the fault flips; each answer is one of the two.
    std::atomic<bool> done = false;
    std::thread flipper([&] {
        // Even rounds set the 500 and odd rounds clear it, about once per millisecond, until the
        // test thread sets the atomic flag.
        for (int i = 0; !done; ++i) {
            if (i % 2 == 0) {
                server->SetFault("booksData.json", {.status = 500});
            } else {
                server->ClearFaults();
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<std::future<long>> statuses;
    for (int i = 0; i < 40; ++i) {
        statuses.push_back(std::async(std::launch::async,
                                      [this] { return CurlFetch({.url = Url("booksData.json")}).status; }));
    }
    for (auto& status : statuses) {
        ASSERT_EQ(status.wait_for(30s), std::future_status::ready);
        const long value = status.get();
        EXPECT_TRUE(value == 200 || value == 500) << value;
    }
    // Set after the last status is collected, so the flipping goes on during all 40 requests. The
    // join has to follow, since the thread uses local variables of this test.
    done = true;
    flipper.join();
    // Requests count whether they got the file or the fault, and setting or clearing faults leaves
    // the counts alone.
    EXPECT_EQ(server->RequestCount("booksData.json"), 40u);
}

TEST_F(FaultTest, CountsEveryRequestPerPath) {
    EXPECT_EQ(server->TotalRequestCount(), 0u) << "nothing has reached the server yet";

    CurlFetch({.url = Url("booksData.json")});
    CurlFetch({.url = Url("booksData.json"), .head = true});
    // GET, HEAD and a range request all add to the same count, which makes three for this file.
    CurlFetch({.url = Url("booksData.json"), .range = "bytes=0-0"});
    CurlFetch({.url = Url("missing.png")});
    CurlFetch({.url = Url("%2e%2e/x")});
    CurlFetch({.url = Origin() + "/elsewhere"});
    server->SetFault("clip.mp4", {.status = 500});
    CurlFetch({.url = Url("clip.mp4")});

    EXPECT_EQ(server->RequestCount("booksData.json"), 3u);
    EXPECT_EQ(server->RequestCount("missing.png"), 1u);
    // The path is counted in decoded form: "%2e%2e/x" was requested and "../x" is looked up.
    EXPECT_EQ(server->RequestCount("../x"), 1u);
    // A path outside the files' base URL is counted under its full path, with the leading slash.
    EXPECT_EQ(server->RequestCount("/elsewhere"), 1u);
    EXPECT_EQ(server->RequestCount("clip.mp4"), 1u);
    EXPECT_EQ(server->RequestCount("never.mp4"), 0u);
    // 3 + 1 + 1 + 1 + 1: answers of 404 and faults are included.
    EXPECT_EQ(server->TotalRequestCount(), 7u);

    server->ResetRequestCounts();
    EXPECT_EQ(server->TotalRequestCount(), 0u);
    EXPECT_EQ(server->RequestCount("booksData.json"), 0u);
}

// Answers that a client easily takes for a whole file: each reaches curl as a success.
TEST_F(FaultTest, ANotModifiedWithoutBodySendsNoBytes) {
    // The request carries no condition such as If-None-Match, yet the fault makes the server
    // answer 304.
    server->SetFault("clip.mp4", {.status = 304, .omitBody = true});

    const RawResponse raw = RawExchange(server->Port(), "GET /public/files/clip.mp4 HTTP/1.1\r\n"
                                                        "Host: 127.0.0.1\r\n\r\n");
    const CurlResult viaCurl = CurlFetch({.url = Url("clip.mp4")});

    ASSERT_TRUE(raw.completed);
    EXPECT_TRUE(raw.head.starts_with("HTTP/1.1 304 ")) << raw.head;
    EXPECT_EQ(raw.body, "");
    EXPECT_EQ(viaCurl.code, CURLE_OK);
    EXPECT_EQ(viaCurl.status, 304);
    EXPECT_EQ(viaCurl.body, "");
}

TEST_F(FaultTest, AHeadCutShortEndsInTheMiddleOfAHeaderLine) {
    server->SetFault("clip.mp4", {.closeMidHeader = true});

    const RawResponse raw = RawExchange(server->Port(), "GET /public/files/clip.mp4 HTTP/1.1\r\n"
                                                        "Host: 127.0.0.1\r\n\r\n");
    const CurlResult viaCurl = CurlFetch({.url = Url("clip.mp4")});
    const CurlResult other = CurlFetch({.url = Url("booksData.json")});

    ASSERT_TRUE(raw.completed);
    EXPECT_TRUE(raw.head.starts_with("HTTP/1.1 200 OK\r\n")) << raw.head;
    EXPECT_EQ(raw.head.find("\r\n\r\n"), std::string::npos) << "no blank line ends the head";
    EXPECT_FALSE(raw.head.ends_with("\r\n")) << "the last header line is cut";
    EXPECT_EQ(raw.body, "");
    // curl takes it for an empty 200.
    EXPECT_EQ(viaCurl.code, CURLE_OK);
    EXPECT_EQ(viaCurl.status, 200);
    EXPECT_EQ(viaCurl.body, "");
    // The raw exchange and the curl fetch both count, although neither got a complete head.
    EXPECT_EQ(server->RequestCount("clip.mp4"), 2u);
    EXPECT_EQ(other.body, "[]");
}

TEST_F(FaultTest, ABodyEndedByTheCloseHasNoLengthAndCanBeCut) {
    server->SetFault("clip.mp4", {.closeDelimited = true});
    const CurlResult whole = CurlFetch({.url = Url("clip.mp4")});
    // Replaces the fault above, so the fetch before this line sees the whole body and those after
    // it see the cut one. Moving a fetch across this line changes what it tests.
    server->SetFault("clip.mp4", {.dropAfterBytes = 100000, .closeDelimited = true});
    const RawResponse raw = RawExchange(server->Port(), "GET /public/files/clip.mp4 HTTP/1.1\r\n"
                                                        "Host: 127.0.0.1\r\n\r\n");
    const CurlResult cut = CurlFetch({.url = Url("clip.mp4")});
    const CurlResult head = CurlFetch({.url = Url("clip.mp4"), .head = true});

    // The HEAD answer still names the full 204803 bytes; only the GET answers go without a length.
    EXPECT_EQ(head.Header("content-length"), std::to_string(clip.size()));
    ASSERT_EQ(whole.code, CURLE_OK);
    EXPECT_TRUE(whole.body == clip);
    EXPECT_FALSE(whole.HasHeader("content-length"));
    EXPECT_FALSE(whole.HasHeader("transfer-encoding"));
    ASSERT_TRUE(raw.completed);
    EXPECT_EQ(raw.head.find("Content-Length"), std::string::npos) << raw.head;
    EXPECT_TRUE(raw.body == clip.substr(0, 100000));
    // Nothing tells curl that the body was cut.
    EXPECT_EQ(cut.code, CURLE_OK);
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(cut.body.size(), 100000u);
}

} // namespace
} // namespace servertest

namespace servertest {
namespace {

TEST_F(FaultTest, AFaultCanSpareTheFirstRequests) {
    // The first two requests for this path are served normally and the fault begins with the
    // third. The HEAD below uses up one of the two.
    server->SetFault("clip.mp4", {.status = 500, .afterRequests = 2});

    const CurlResult first = CurlFetch({.url = Url("clip.mp4"), .head = true});
    const CurlResult second = CurlFetch({.url = Url("clip.mp4")});
    const CurlResult third = CurlFetch({.url = Url("clip.mp4")});
    const CurlResult other = CurlFetch({.url = Url("booksData.json")});

    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, clip);
    EXPECT_EQ(third.status, 500);
    EXPECT_EQ(other.status, 200);
    // The request for the other file is not part of this count.
    EXPECT_EQ(server->RequestCount("clip.mp4"), 3u);
}

TEST_F(FaultTest, ARedirectSendsItsLocation) {
    // No status is given, and the redirect is sent as a 302. The target goes into the header as
    // written, even with a scheme other than HTTP.
    server->SetFault("booksData.json", {.redirectTo = "file:///etc/hostname"});

    const RawResponse get = RawExchange(server->Port(), "GET /public/files/booksData.json HTTP/1.1\r\n"
                                                        "Host: 127.0.0.1\r\n\r\n");

    ASSERT_TRUE(get.completed);
    EXPECT_TRUE(get.head.starts_with("HTTP/1.1 302 ")) << get.head;
    EXPECT_NE(get.head.find("\r\nLocation: file:///etc/hostname"), std::string::npos) << get.head;
}

TEST_F(FaultTest, ABodyEndedByTheCloseLooksWholeToTheClientWhenCut) {
    server->SetFault("clip.mp4", {.dropAfterBytes = 1000, .closeDelimited = true});

    const RawResponse raw = RawExchange(server->Port(), "GET /public/files/clip.mp4 HTTP/1.1\r\n"
                                                        "Host: 127.0.0.1\r\n\r\n");
    const CurlResult result = CurlFetch({.url = Url("clip.mp4")});

    ASSERT_TRUE(raw.completed);
    EXPECT_EQ(raw.head.find("Content-Length"), std::string::npos) << raw.head;
    // With neither a length nor chunked coding, the close is the only end mark, so 1000 bytes of
    // the clip's 204803 pass for a whole body.
    EXPECT_EQ(raw.head.find("Transfer-Encoding"), std::string::npos) << raw.head;
    EXPECT_EQ(raw.body, clip.substr(0, 1000));
    EXPECT_EQ(result.code, CURLE_OK) << "curl cannot tell the cut";
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, clip.substr(0, 1000));
}

} // namespace
} // namespace servertest
