/*
 * These tests drive HttpRequest against loopback servers and check result, error text, status
 * code, headers, body, progress and timing. A test builds a request, sets its options, calls Send
 * and then steps frames through the harness until the request reports that it is done. Transfers
 * run beside the frames, and what they produced becomes visible on the request only at the start
 * of a frame, so nothing changes between two steps. TestHttpServer gives the regular answers,
 * while LoopbackContent and RawServer provide cut, stalled, slow or reset connections. The last
 * two tests check path escaping and reference resolution and need no server or harness.
 */
#include "TestServers.h"
#include "support/LoopbackContent.h"
#include "support/RawServer.h"

#include "engine/core/Component.h"
#include "engine/io/Files.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpService.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Gui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace engine;
using namespace nettest;

namespace {

using Clock = std::chrono::steady_clock;

// Googletest builds a new fixture for each test, so hit counts and files in the data folder start
// afresh and the tests do not depend on their order.
class HttpRequestTest : public ::testing::Test {
  protected:
    // Deadlines and time-outs here must pass in real seconds, because the transfers go over real
    // sockets that know nothing of a simulated clock.
    HttpRequestTest() : h(HarnessOptions{.clock = eClockMode::WallClock}) {}

    // Steps frames until the request is done; every wait has a deadline.
    bool WaitDone(const HttpRequestPtr& r, double seconds = 15) {
        // RunFor steps frames until the condition holds and returns false at the deadline. Frames
        // are what publish a result, so a plain sleep in its place would never see the request
        // finish.
        return h.RunFor([&] { return r->IsDone(); }, seconds);
    }

    // The body mode is set before Send, and the request is already under way on return. The caller
    // must keep the returned pointer, since dropping the last reference aborts the transfer. Tests
    // that need a time-out or a limit build the request themselves so that the option is in place
    // before Send.
    HttpRequestPtr GetInMemory(const std::string& path) {
        auto r = HttpRequest::Get(server.Url(path));
        r->SetBodyInMemory();
        r->Send();
        return r;
    }

    std::string Path(const std::string& name) const { return Files::PathJoin(h.DataFolder().string(), name); }

    // The server is declared before the harness, so it is constructed first and destroyed last:
    // requests still running at the end of a test lose their harness before their server.
    TestHttpServer server;
    Harness h;
};

} // namespace

TEST_F(HttpRequestTest, GetKeepsTheBodyAndHeadersCaseInsensitively) {
    auto r = GetInMemory("/text");
    // This holds however fast the server answers, because no frame has been stepped since Send.
    EXPECT_FALSE(r->IsDone());
    EXPECT_EQ(r->Result(), eHttpResult::InProgress);
    ASSERT_TRUE(WaitDone(r));
    EXPECT_EQ(r->Result(), eHttpResult::Success);
    EXPECT_TRUE(r->Succeeded());
    EXPECT_EQ(r->Error(), "");
    EXPECT_EQ(r->ResponseCode(), 200);
    EXPECT_EQ(r->BodyText(), "hello world");
    // The body "hello world" is 11 bytes long, which the byte count and the Content-Length header
    // below must both agree with.
    EXPECT_EQ(r->DownloadedBytes(), 11u);
    EXPECT_FLOAT_EQ(r->DownloadProgress(), 1.0f);
    EXPECT_EQ(r->GetResponseHeader("X-Custom-Thing"), "hello");
    EXPECT_EQ(r->GetResponseHeader("x-custom-thing"), "hello");
    EXPECT_EQ(r->GetResponseHeader("CONTENT-LENGTH"), "11");
    // A header that was not sent gives nullopt, which a caller can tell from a header sent with an
    // empty value.
    EXPECT_EQ(r->GetResponseHeader("X-Not-There"), std::nullopt);
}

// Each row runs one request to its end. An HTTP answer with an error status is a ProtocolError and
// keeps its code and body, while a failure before any answer, such as a refused connection, a
// malformed address or an unsupported scheme, is a ConnectionError with code 0.
TEST_F(HttpRequestTest, FailuresAreReportedWithTheirKindAndText) {
    const std::string closed = ClosedPortUrl("x");
    struct Case {
        std::string url;
        eHttpResult result;
        long code;
        std::string error;     // exact, or empty to check only that there is one
        std::string errorPart; // a fragment the text must hold
        std::string body;
    } cases[] = {
        {server.Url("/status/404"), eHttpResult::ProtocolError, 404, "HTTP/1.1 404 Not Found", "",
         "status 404"},
        {server.Url("/status/500"), eHttpResult::ProtocolError, 500, "HTTP/1.1 500 Internal Server Error", "",
         "status 500"},
        {server.Url("/status/400"), eHttpResult::ProtocolError, 400, "HTTP/1.1 400 Bad Request", "",
         "status 400"},
        {server.Url("/status/204"), eHttpResult::Success, 204, "", "", ""},
        {closed, eHttpResult::ConnectionError, 0, "", "onnect", ""},
        {"http://[::1", eHttpResult::ConnectionError, 0, "", "URL", ""},
        {"ftp://127.0.0.1/x", eHttpResult::ConnectionError, 0, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto r = HttpRequest::Get(c.url);
        r->SetBodyInMemory();
        r->Send();
        ASSERT_TRUE(WaitDone(r));
        // The streamed text names the actual result and error, so a failing row shows what
        // happened and not just that two enum values differ.
        EXPECT_EQ(r->Result(), c.result) << ToString(r->Result()) << ": " << r->Error();
        EXPECT_EQ(r->ResponseCode(), c.code);
        if (!c.error.empty()) {
            EXPECT_EQ(r->Error(), c.error);
        }
        if (c.result != eHttpResult::Success) {
            EXPECT_FALSE(r->Error().empty());
        }
        // Searching for an empty fragment succeeds at position 0, so rows without one pass here.
        // The fragment "onnect" leaves out its first letter to match the word with either
        // capitalisation.
        EXPECT_NE(r->Error().find(c.errorPart), std::string::npos) << r->Error();
        EXPECT_EQ(r->BodyText(), c.body);
        // Progress reads 1 once a request is done, also when it failed without receiving a byte,
        // so a progress bar bound to it does not hang part way.
        EXPECT_FLOAT_EQ(r->DownloadProgress(), 1.0f);
    }
}

TEST_F(HttpRequestTest, HeadReportsTheLengthWithoutABody) {
    // The length header tells what a GET would deliver, 123456 bytes, while the counters tell what
    // was received, which is nothing. The two must not be mixed up.
    auto r = HttpRequest::Head(server.Url("/bytes/123456"));
    r->SetBodyInMemory();
    r->Send();
    ASSERT_TRUE(WaitDone(r));
    EXPECT_EQ(r->Result(), eHttpResult::Success) << r->Error();
    EXPECT_EQ(r->GetResponseHeader("content-length"), "123456");
    EXPECT_TRUE(r->BodyBytes().empty());
    EXPECT_EQ(r->DownloadedBytes(), 0u);

    // HEAD has no body: a download file is left alone.
    ASSERT_TRUE(Files::WriteAllText(Path("kept.bin"), "kept"));
    // The file already exists with other content, so opening it for writing at Send, or on
    // success, would empty it and fail the read below.
    auto toFile = HttpRequest::Head(server.Url("/bytes/10"));
    toFile->SetDownloadFile(Path("kept.bin"));
    toFile->Send();
    ASSERT_TRUE(WaitDone(toFile));
    EXPECT_EQ(toFile->Result(), eHttpResult::Success) << toFile->Error();
    EXPECT_EQ(Files::ReadAllText(Path("kept.bin")), "kept");

    // An error status counts as a failure for HEAD too, even though there is no body to go with
    // it.
    auto missing = HttpRequest::Head(server.Url("/status/404"));
    missing->Send();
    ASSERT_TRUE(WaitDone(missing));
    EXPECT_EQ(missing->Result(), eHttpResult::ProtocolError);
    EXPECT_EQ(missing->Error(), "HTTP/1.1 404 Not Found");
}

TEST_F(HttpRequestTest, ProgressRisesWithAKnownLengthAndStaysZeroWithout) {
    // This makes 12 pieces of 16 KiB, 196608 bytes. At the server's 20 ms a piece the transfer
    // lasts about a quarter of a second, enough for several frames to see it part way.
    constexpr std::size_t n = 16 * 1024 * 12;
    auto known = GetInMemory("/slow/" + std::to_string(n));
    std::vector<float> seen;
    ASSERT_TRUE(h.RunFor(
        [&] {
            // The sample is taken before the done check in the same call, so the last entry is the
            // value at completion. Sampling inside the condition gives a reading each time the
            // harness polls it.
            seen.push_back(known->DownloadProgress());
            return known->IsDone();
        },
        15));
    EXPECT_EQ(known->Result(), eHttpResult::Success) << known->Error();
    EXPECT_EQ(known->BodyBytes(), Pattern(n));
    // Equal neighbours are allowed, since frames run more often than pieces arrive. Only a drop in
    // progress fails this check.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Without this check a progress that jumps straight from 0 to 1 would pass as rising.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float p) { return p > 0.0f && p < 1.0f; }));
    EXPECT_FLOAT_EQ(known->DownloadProgress(), 1.0f);

    auto unknown = GetInMemory("/chunked");
    float maxWhileRunning = 0;
    ASSERT_TRUE(h.RunFor(
        [&] {
            // The guard leaves out the completed state, where progress becomes 1 even for an
            // unknown length and would spoil the maximum.
            if (!unknown->IsDone())
                maxWhileRunning = std::max(maxWhileRunning, unknown->DownloadProgress());
            return unknown->IsDone();
        },
        15));
    EXPECT_EQ(unknown->Result(), eHttpResult::Success) << unknown->Error();
    EXPECT_EQ(unknown->GetResponseHeader("Content-Length"), std::nullopt);
    EXPECT_EQ(unknown->BodyBytes(), Pattern(40000));
    // With no total there is no fraction to work out, so the value must stay at exactly zero and
    // needs no tolerance.
    EXPECT_EQ(maxWhileRunning, 0.0f);
    EXPECT_FLOAT_EQ(unknown->DownloadProgress(), 1.0f);
}

TEST_F(HttpRequestTest, ABodyShorterThanItsLengthIsAConnectionError) {
    // The content server sends the first 100 bytes of a 1000-byte file and
    // closes; only a reset takes the raw server.
    LoopbackContent content;
    ASSERT_TRUE(content.Started());
    const auto whole = Pattern(1000);
    // The expected remainder is the first 100 bytes of the pattern. The reset server sends them as
    // its body, and the download file below must hold exactly them.
    const std::vector<std::uint8_t> partial(whole.begin(), whole.begin() + 100);
    content.Write("cut.bin", whole);
    content->SetFault("cut.bin", {.dropAfterBytes = 100});
    RawServer reset("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nContent-Type: application/octet-stream",
                    std::string(partial.begin(), partial.end()), eRawEnd::Reset);
    struct Case {
        const char* what;
        std::string url;
    } cases[] = {{"claims 1000 bytes, sends 100 and closes", content.Url("cut.bin")},
                 {"connection reset mid-body", reset.Url()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto mem = HttpRequest::Get(c.url);
        mem->SetBodyInMemory();
        mem->Send();
        ASSERT_TRUE(WaitDone(mem));
        EXPECT_EQ(mem->Result(), eHttpResult::ConnectionError);
        EXPECT_FALSE(mem->Error().empty());
        // The headers had arrived before the cut, so the code stays 200 although the request
        // failed. Callers have to look at the result, because the code alone does not show that
        // the body is incomplete.
        EXPECT_EQ(mem->ResponseCode(), 200);
    }

    // Streamed to a file, what arrived stays for the caller to remove.
    auto file = HttpRequest::Get(content.Url("cut.bin"));
    file->SetDownloadFile(Path("partial.bin"));
    file->Send();
    ASSERT_TRUE(WaitDone(file));
    EXPECT_EQ(file->Result(), eHttpResult::ConnectionError);
    EXPECT_EQ(Files::ReadAllBytes(Path("partial.bin")), partial);
}

TEST_F(HttpRequestTest, TimeOutEndsTheRequestWithoutHoldingUpFrames) {
    // /stall answers only after 20 s. Frames go on meanwhile: were a frame
    // to wait for the transfer, this request would be done after them.
    auto waiting = HttpRequest::Get(server.Url("/stall"));
    // The limit lies far beyond the length of the test, so this request cannot end by its own
    // time-out and only the abort below finishes it.
    waiting->SetTimeout(600);
    waiting->Send();
    h.Step(3);
    EXPECT_FALSE(waiting->IsDone());

    // A short time-out ends a stalled request as a connection error that
    // says so. How long it takes is measured in bench/Timeouts.
    auto r = HttpRequest::Get(server.Url("/stall"));
    // The unit is seconds, so this is 200 ms, well short of the 20 s after which the server would
    // answer.
    r->SetTimeout(0.2);
    r->Send();
    EXPECT_FALSE(r->IsDone());
    ASSERT_TRUE(WaitDone(r));
    EXPECT_EQ(r->Result(), eHttpResult::ConnectionError);
    EXPECT_NE(r->Error().find("timed out"), std::string::npos) << r->Error();
    // The time-out struck before a status line came, which leaves the code at 0.
    EXPECT_EQ(r->ResponseCode(), 0);
    EXPECT_TRUE(r->BodyBytes().empty());
    // The other transfer was not disturbed; it ends when it is aborted.
    EXPECT_FALSE(waiting->IsDone());
    // Aborting here also spares the test the rest of the server's 20 s wait.
    waiting->Abort();
    ASSERT_TRUE(WaitDone(waiting));
    EXPECT_EQ(waiting->Result(), eHttpResult::Aborted);
}

TEST_F(HttpRequestTest, AbortStopsATransferPromptly) {
    // The body is 500 pieces of 16 KiB, 8192000 bytes, and at 20 ms a piece that takes 10 s.
    constexpr std::size_t kBody = 16 * 1024 * 500; // about 10 s at the server's pace
    auto r = GetInMemory("/slow/" + std::to_string(kBody));
    // Waiting for some progress makes sure that the abort hits a transfer in the middle of its
    // body and not one that is still connecting.
    ASSERT_TRUE(h.RunFor([&] { return r->DownloadProgress() > 0.0f; }, 10));
    r->Abort();
    EXPECT_FALSE(r->IsDone()); // completes at the start of a frame
    // Were the abort ignored, the whole body would arrive and succeed
    // within this wait; aborted, the transfer ends with part of it.
    ASSERT_TRUE(WaitDone(r));
    EXPECT_EQ(r->Result(), eHttpResult::Aborted);
    EXPECT_LT(r->DownloadedBytes(), kBody);
    EXPECT_FALSE(r->Error().empty());
    r->Abort(); // after the end: nothing changes
    h.Step();
    EXPECT_EQ(r->Result(), eHttpResult::Aborted);

    // A request aborted before Send still completes as Aborted at the next frame, so code waiting
    // for it is released. The hit count of 0 proves that it never went out.
    auto unsent = HttpRequest::Get(server.Url("/text"));
    unsent->Abort();
    h.Step();
    EXPECT_TRUE(unsent->IsDone());
    EXPECT_EQ(unsent->Result(), eHttpResult::Aborted);
    EXPECT_EQ(server.Hits("/text"), 0);
}

TEST_F(HttpRequestTest, DroppingTheLastReferenceAbortsTheTransfer) {
    // The server promises 100000 bytes, sends a few and keeps the connection open, so the transfer
    // cannot end by itself and only the client can close it.
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 100000", "only the start", eRawEnd::HoldOpen);
    {
        auto r = HttpRequest::Get(raw.Url());
        r->SetBodyInMemory();
        r->Send();
        // The lambda captures the pointer by reference and adds no owner, so the end of the block
        // drops the last one. Waiting for received bytes as well as the answer ensures that the
        // transfer is truly running by then.
        ASSERT_TRUE(h.RunFor([&] { return raw.Answered() && r->DownloadedBytes() > 0; }, 10));
    }
    // The server's side of the socket is the witness here, because no request object is left to
    // ask.
    EXPECT_TRUE(h.RunFor([&] { return raw.ClientWentAway(); }, 5));
    // The outcome of this wait is not checked, because the comparison that follows fails with the
    // actual number of requests still active.
    h.RunFor([] { return HttpService::Instance().ActiveCount() == 0; }, 5);
    EXPECT_EQ(HttpService::Instance().ActiveCount(), 0u);
}

TEST_F(HttpRequestTest, RedirectsAreFollowedUpToTheLimit) {
    // Exactly the permitted number of redirects must still succeed. One more, and an endless loop,
    // must fail, which pins the limit from both sides.
    auto ok = GetInMemory("/redirect/" + std::to_string(HttpRequest::kMaxRedirects));
    ASSERT_TRUE(WaitDone(ok));
    EXPECT_EQ(ok->Result(), eHttpResult::Success) << ok->Error();
    EXPECT_EQ(ok->ResponseCode(), 200);
    EXPECT_EQ(ok->BodyText(), "hello world");
    EXPECT_EQ(ok->GetResponseHeader("x-custom-thing"), "hello"); // the final response's headers
    EXPECT_EQ(ok->GetResponseHeader("Location"), std::nullopt);

    for (const std::string& path :
         {"/redirect/" + std::to_string(HttpRequest::kMaxRedirects + 1), std::string("/loop")}) {
        SCOPED_TRACE(path);
        auto r = GetInMemory(path);
        ASSERT_TRUE(WaitDone(r));
        EXPECT_EQ(r->Result(), eHttpResult::ConnectionError);
        // The fragment leaves out its first letter, so the message may begin with a capital or
        // not.
        EXPECT_NE(r->Error().find("edirect"), std::string::npos) << r->Error();
    }
}

TEST_F(HttpRequestTest, DownloadFileHoldsExactlyTheBodyInBothPathForms) {
    constexpr std::size_t n = 300000;
    const std::string plain = Path("plain.bin");
    const std::string url = "file://" + h.DataFolder().string() + "/url.bin";
    // The older content is longer than the 300000-byte body by the length of its opening sentence.
    // If the file were overwritten without being truncated, its old tail would remain and the
    // comparison would fail.
    ASSERT_TRUE(Files::WriteAllText(plain, "an older, longer content that must go away entirely" +
                                               std::string(n, 'x')));
    for (const std::string& target : {plain, url}) {
        SCOPED_TRACE(target);
        auto r = HttpRequest::Get(server.Url("/bytes/" + std::to_string(n)));
        r->SetDownloadFile(target);
        r->Send();
        ASSERT_TRUE(WaitDone(r));
        EXPECT_EQ(r->Result(), eHttpResult::Success) << r->Error();
        // With a file as target the body is not kept in memory as well, but the byte count still
        // covers all that arrived.
        EXPECT_TRUE(r->BodyBytes().empty());
        EXPECT_EQ(r->DownloadedBytes(), n);
        EXPECT_EQ(Files::ReadAllBytes(target), Pattern(n));
    }

    // An empty body makes an empty file.
    auto empty = HttpRequest::Get(server.Url("/empty"));
    empty->SetDownloadFile(Path("empty.bin"));
    empty->Send();
    ASSERT_TRUE(WaitDone(empty));
    EXPECT_EQ(empty->Result(), eHttpResult::Success) << empty->Error();
    // This is an assertion because the next line dereferences the result of reading the file,
    // which needs the file to exist.
    ASSERT_TRUE(Files::IsFile(Path("empty.bin")));
    EXPECT_TRUE(Files::ReadAllBytes(Path("empty.bin"))->empty());
}

TEST_F(HttpRequestTest, DownloadFileFailures) {
    // The file cannot be written: the data could not be processed.
    auto noFolder = HttpRequest::Get(server.Url("/bytes/1000"));
    // The server answers normally and only the parent folder is absent, so the failure is told
    // apart from a connection error. The message has to name the path for the caller to find the
    // cause.
    noFolder->SetDownloadFile(Path("no-such-folder/x.bin"));
    noFolder->Send();
    ASSERT_TRUE(WaitDone(noFolder));
    EXPECT_EQ(noFolder->Result(), eHttpResult::DataProcessingError);
    EXPECT_NE(noFolder->Error().find("no-such-folder/x.bin"), std::string::npos) << noFolder->Error();

    // No connection at all: an existing file is left untouched.
    ASSERT_TRUE(Files::WriteAllText(Path("keep.json"), "old"));
    auto refused = HttpRequest::Get(ClosedPortUrl("x"));
    // The target may be opened only once there is a response to write. Truncating it at Send would
    // lose the old copy whenever the server cannot be reached.
    refused->SetDownloadFile(Path("keep.json"));
    refused->Send();
    ASSERT_TRUE(WaitDone(refused));
    EXPECT_EQ(refused->Result(), eHttpResult::ConnectionError);
    EXPECT_EQ(Files::ReadAllText(Path("keep.json")), "old");

    // An error status is a protocol error; its body is what the file got.
    auto missing = HttpRequest::Get(server.Url("/status/404"));
    missing->SetDownloadFile(Path("missing.json"));
    missing->Send();
    ASSERT_TRUE(WaitDone(missing));
    EXPECT_EQ(missing->Result(), eHttpResult::ProtocolError);
    EXPECT_EQ(missing->Error(), "HTTP/1.1 404 Not Found");
}

namespace {

// Linux reports the peak resident size on a line such as "VmHWM:   51200 kB". The prefix test
// accepts only a match at position 0, substr(6) drops the label, and stol skips the blanks and
// stops before the unit, giving 51200. Where no such line exists the result is -1.
long PeakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Lowers the peak to the current size, where the kernel allows it.
void ResetPeakResident() {
    // A stream that fails to open raises no exception here, so where the kernel does not offer
    // this file the peak simply stays as it was.
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

TEST_F(HttpRequestTest, ABigDownloadStreamsToTheFileWithoutBeingHeldInMemory) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory grows with every byte touched: keep it
    // short there and leave the memory bound to the ordinary build.
    constexpr std::size_t n = 8u << 20;
    constexpr bool boundMemory = false;
#else
    // 50 MiB is 52428800 bytes, large enough for a body held in memory to stand out from ordinary
    // allocations.
    constexpr std::size_t n = 50u << 20;
    constexpr bool boundMemory = true;
#endif
    auto r = HttpRequest::Get(server.Url("/bytes/" + std::to_string(n)));
    r->SetDownloadFile(Path("big.bin"));
    // The reset has to come before the first reading and before Send. A high peak left by an
    // earlier test would otherwise hide the growth caused by this download.
    ResetPeakResident();
    const long before = PeakResidentKilobytes();
    r->Send();
    ASSERT_TRUE(WaitDone(r, 120));
    const long growth = PeakResidentKilobytes() - before;
    EXPECT_EQ(r->Result(), eHttpResult::Success) << r->Error();
    EXPECT_TRUE(r->BodyBytes().empty());
    EXPECT_EQ(r->DownloadedBytes(), n);
    if (boundMemory) {
        // Half the body in KiB is 52428800 / 1024 / 2 = 25600. A client that collected the whole
        // body before writing it would grow by about 51200 KiB and fail.
        EXPECT_LT(growth, static_cast<long>(n / 1024 / 2)) << "peak grew by " << growth << " KiB";
    }

    std::ifstream in(Path("big.bin"), std::ios::binary);
    // The file is compared in pieces of 1 MiB, so the check does not itself load the whole
    // download.
    std::vector<char> chunk(1 << 20);
    std::uint64_t offset = 0;
    bool same = true;
    // A last, shorter read sets the fail state but still delivers bytes, and gcount lets them be
    // compared. The read after it delivers none and ends the loop.
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        // The pattern is addressed by position in the whole file, offset plus index, so a lost or
        // repeated block shows up. Gathering the outcome in one flag gives a single failure and
        // not one for every byte.
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            same = same && static_cast<std::uint8_t>(chunk[i]) == PatternByte(offset + i);
        offset += static_cast<std::uint64_t>(in.gcount());
    }
    EXPECT_EQ(offset, n);
    EXPECT_TRUE(same);
}

TEST_F(HttpRequestTest, DecodeTextureGivesAReadableTexture) {
    const Texture picture = TestPicture();
    auto png = HttpRequest::Get(server.Url("/image/png"));
    png->SetDecodeTexture();
    png->Send();
    auto jpeg = HttpRequest::Get(server.Url("/image/jpeg"));
    jpeg->SetDecodeTexture();
    jpeg->Send();
    // Both requests run at once, and waiting for the pair proves that two pictures can be in
    // progress together.
    ASSERT_TRUE(h.RunFor([&] { return png->IsDone() && jpeg->IsDone(); }, 15));

    // These checks assert because the lines after them dereference the texture, which a failed
    // request does not have.
    ASSERT_EQ(png->Result(), eHttpResult::Success) << png->Error();
    ASSERT_TRUE(png->Texture());
    EXPECT_EQ(png->Texture()->Width(), 48);
    EXPECT_EQ(png->Texture()->Height(), 32);
    // PNG is lossless, so every pixel must match exactly. JPEG is not, which is why a tolerance is
    // used further down.
    EXPECT_EQ(png->Texture()->Pixels(), picture.Pixels());
    EXPECT_TRUE(png->BodyBytes().empty());

    ASSERT_EQ(jpeg->Result(), eHttpResult::Success) << jpeg->Error();
    ASSERT_TRUE(jpeg->Texture());
    EXPECT_EQ(jpeg->Texture()->Width(), 48);
    EXPECT_EQ(jpeg->Texture()->Height(), 32);
    // Close to the original, and readable for re-encoding.
    const auto& px = jpeg->Texture()->Pixels();
    // The pixel in column 20 of row 10 starts at (10 * 48 + 20) * 4 = 2000, with 48 pixels to a
    // row and 4 values to a pixel. Its first value may differ by up to 12.
    EXPECT_NEAR(px[(10 * 48 + 20) * 4 + 0], picture.Pixels()[(10 * 48 + 20) * 4 + 0], 12);
    EXPECT_FALSE(ImageCodec::EncodeJpeg(*jpeg->Texture()).empty());

    struct Case {
        const char* path;
        eHttpResult result;
    } failures[] = {{"/image/garbage", eHttpResult::DataProcessingError},
                    {"/status/404", eHttpResult::ProtocolError}};
    for (const auto& c : failures) {
        SCOPED_TRACE(c.path);
        auto r = HttpRequest::Get(server.Url(c.path));
        r->SetDecodeTexture();
        r->Send();
        ASSERT_TRUE(WaitDone(r));
        EXPECT_EQ(r->Result(), c.result);
        EXPECT_FALSE(r->Error().empty());
        EXPECT_FALSE(r->Texture());
    }
}

TEST_F(HttpRequestTest, StateChangesOnlyAtTheStartOfAFrame) {
    auto r = GetInMemory("/text");
    // Without frames the finished transfer stays unpublished.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The loop deliberately steps no frame. It watches the service until the transfer has finished
    // in the background, and the deadline keeps a hang from blocking the run.
    while (HttpService::Instance().FinishedAwaitingFrame() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The checks that follow mean something only if the transfer really is finished and waiting.
    // Otherwise they would pass merely because it was still running.
    ASSERT_EQ(HttpService::Instance().FinishedAwaitingFrame(), 1u);
    EXPECT_FALSE(r->IsDone());
    EXPECT_EQ(r->Result(), eHttpResult::InProgress);
    EXPECT_TRUE(r->BodyBytes().empty());
    EXPECT_EQ(r->ResponseCode(), 0);
    // A single frame is enough to publish everything together: the done state, the result and the
    // body.
    h.Step();
    EXPECT_TRUE(r->IsDone());
    EXPECT_EQ(r->BodyText(), "hello world");
}

namespace {

// One reading of the request, tagged with its frame. The defaulted comparison covers every field,
// so two phases agree only if the done state, progress and byte count are all the same.
struct Sample {
    std::uint64_t frame;
    bool done;
    float progress;
    std::uint64_t bytes;
    bool operator==(const Sample&) const = default;
};

// Reads the request in three phases of every frame: per-frame step, frame
// task, GUI step.
class Observer : public Component {
  public:
    // Now dereferences this pointer without a check, so it has to be set before the first hook
    // that records a sample.
    HttpRequestPtr request;
    std::vector<Sample> update, task, gui;

  private:
    Sample Now() const {
        return {Time::FrameCount(), request->IsDone(), request->DownloadProgress(),
                request->DownloadedBytes()};
    }
    void OnStart() override { StartTask(Watch()); }
    void OnUpdate() override { update.push_back(Now()); }
    void OnGui(Gui&) override { gui.push_back(Now()); }
    Task Watch() {
        // The loop has no end of its own and stops when the component goes away. Waiting for the
        // next frame gives one sample a frame.
        for (;;) {
            task.push_back(Now());
            co_await NextFrame();
        }
    }
};

} // namespace

TEST_F(HttpRequestTest, EveryPhaseOfAFrameSeesTheSameState) {
    Observer* obs = nullptr;
    // 15 pieces at 20 ms make about 300 ms, so the observer gets frames from before, during and
    // after the transfer.
    auto r = GetInMemory("/slow/" + std::to_string(16 * 1024 * 15));
    h.AddScreen("Net", [&] { obs = &h.Rt().CreateRoot("Root").AddComponent<Observer>(); });
    // Cleared so that the check after Load proves that loading the screen ran the builder and set
    // the pointer.
    obs = nullptr;
    h.Load("Net");
    ASSERT_TRUE(obs);
    obs->request = r;
    ASSERT_TRUE(WaitDone(r));
    // One more frame lets the phases record the completed state, which the last check of this test
    // relies on.
    h.Step();
    // The task phase records from its start frame on; compare frame by frame.
    ASSERT_GE(obs->update.size(), 3u);
    for (const auto& u : obs->update) {
        auto g = std::find_if(obs->gui.begin(), obs->gui.end(),
                              [&](const Sample& s) { return s.frame == u.frame; });
        auto t = std::find_if(obs->task.begin(), obs->task.end(),
                              [&](const Sample& s) { return s.frame == u.frame; });
        // The search result is dereferenced on the next line, so a frame without a GUI sample must
        // stop the test here. A missing task sample is accepted, since that phase may begin
        // recording later.
        ASSERT_NE(g, obs->gui.end());
        EXPECT_EQ(*g, u) << "frame " << u.frame;
        if (t != obs->task.end()) {
            EXPECT_EQ(*t, u) << "frame " << u.frame;
        }
    }
    // Agreement between the phases would prove little if every sample were 0 or 1, so at least one
    // has to fall in the middle of the transfer.
    EXPECT_TRUE(std::any_of(obs->update.begin(), obs->update.end(),
                            [](const Sample& s) { return s.progress > 0 && s.progress < 1; }));
    EXPECT_TRUE(obs->update.back().done);
}

namespace {

// Runs two requests one after the other in a task and leaves the outcomes in public fields for the
// test to read. Both forms of waiting are used, on the shared pointer and on the request itself,
// and a failed request resumes the task just as a successful one does.
class Fetcher : public Component {
  public:
    std::string base;
    eHttpResult first = eHttpResult::InProgress;
    eHttpResult second = eHttpResult::InProgress;
    std::string body;
    bool doneWaitWasImmediate = false;
    TaskHandle handle;

  private:
    void OnStart() override { handle = StartTask(Run()); }
    Task Run() {
        auto a = HttpRequest::Get(base + "/text");
        a->SetBodyInMemory();
        a->Send();
        co_await a;
        first = a->Result();
        body = a->BodyText();

        auto b = HttpRequest::Get(base + "/status/404");
        b->Send();
        co_await *b;
        second = b->Result();

        // An unchanged frame number across the wait shows that the task went straight on. Had it
        // been suspended until a later frame, the number would have risen.
        const auto frame = Time::FrameCount();
        co_await a; // done already: no wait
        doneWaitWasImmediate = frame == Time::FrameCount();
    }
};

} // namespace

TEST_F(HttpRequestTest, TasksAwaitRequests) {
    Fetcher* f = nullptr;
    h.AddScreen("Net", [&] {
        f = &h.Rt().CreateRoot("Root").AddComponent<Fetcher>();
        // The address is filled in inside the builder because the task started by OnStart reads it
        // to form its URLs.
        f->base = server.Url("");
    });
    h.Load("Net");
    h.Step();
    ASSERT_TRUE(f && f->handle.IsValid());
    // The wait is for the whole task, not for a single request, so all fields are final when they
    // are compared.
    ASSERT_TRUE(h.RunFor([&] { return f->handle.IsDone(); }, 15));
    EXPECT_EQ(f->first, eHttpResult::Success);
    EXPECT_EQ(f->body, "hello world");
    EXPECT_EQ(f->second, eHttpResult::ProtocolError);
    EXPECT_TRUE(f->doneWaitWasImmediate);
}

TEST_F(HttpRequestTest, StoppingTheAwaitingTaskAbortsItsRequest) {
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 100000", "the start", eRawEnd::HoldOpen);
    class Holder : public Component {
      public:
        std::string url;
        TaskHandle handle;

      private:
        void OnStart() override { handle = StartTask(Run()); }
        Task Run() {
            // The task's own local variable is the only owner of the request. Destroying the task
            // destroys it, which aborts the transfer in the same way as dropping the last
            // reference elsewhere.
            auto r = HttpRequest::Get(url);
            r->Send();
            co_await r;
        }
    };
    Holder* holder = nullptr;
    h.AddScreen("Net", [&] {
        holder = &h.Rt().CreateRoot("Root").AddComponent<Holder>();
        holder->url = raw.Url();
    });
    h.Load("Net");
    // The component is destroyed only after the server has answered, so there is an open
    // connection whose closing can be observed.
    ASSERT_TRUE(h.RunFor([&] { return raw.Answered(); }, 10));
    holder->GetNode().Destroy(); // the task ends with its component, and with it the request
    EXPECT_TRUE(h.RunFor([&] { return raw.ClientWentAway(); }, 5));
}

TEST_F(HttpRequestTest, SendReturnsAtOnceAndManyRequestsRunTogether) {
    std::vector<HttpRequestPtr> stalled;
    for (int i = 0; i < 4; ++i) {
        auto r = HttpRequest::Get(server.Url("/stall"));
        // The limit also guards the test's meaning. If the quick requests had to queue behind
        // these, they would finish only after 5 s, and the check that these are still running
        // would fail.
        r->SetTimeout(5);
        r->Send();
        // The vector keeps the requests alive, since each would be aborted once the loop variable
        // went out of scope.
        stalled.push_back(r);
    }
    std::vector<HttpRequestPtr> quick;
    for (int i = 0; i < 8; ++i)
        quick.push_back(GetInMemory("/bytes/" + std::to_string(1000 + i)));
    ASSERT_TRUE(h.RunFor(
        [&] { return std::all_of(quick.begin(), quick.end(), [](auto& r) { return r->IsDone(); }); }, 15));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(quick[i]->Result(), eHttpResult::Success) << quick[i]->Error();
        EXPECT_EQ(quick[i]->BodyBytes(), Pattern(1000 + i));
    }
    for (auto& r : stalled)
        EXPECT_FALSE(r->IsDone());
    for (auto& r : stalled)
        r->Abort();
    ASSERT_TRUE(h.RunFor(
        [&] { return std::all_of(stalled.begin(), stalled.end(), [](auto& r) { return r->IsDone(); }); }, 5));
}

TEST_F(HttpRequestTest, AStallTimeOutEndsASilentTransferButNotASlowOne) {
    auto silent = HttpRequest::Get(server.Url("/stall"));
    // This limit counts the time without any data, not the total. The slow transfer below has the
    // same 1 s limit and lasts about 2 s, yet must succeed.
    silent->SetStallTimeout(1);
    silent->Send();
    // 1.6 MB in 16 KiB pieces 20 ms apart: about 2 s in all, never 1 s without a byte.
    auto slowWithLimit = HttpRequest::Get(server.Url("/slow/" + std::to_string(16 * 1024 * 100)));
    slowWithLimit->SetStallTimeout(1);
    slowWithLimit->SetBodyInMemory();
    slowWithLimit->Send();
    ASSERT_TRUE(h.RunFor([&] { return silent->IsDone() && slowWithLimit->IsDone(); }, 15));
    EXPECT_EQ(silent->Result(), eHttpResult::ConnectionError);
    EXPECT_FALSE(silent->Error().empty());
    EXPECT_EQ(slowWithLimit->Result(), eHttpResult::Success) << slowWithLimit->Error();
    EXPECT_EQ(slowWithLimit->BodyBytes().size(), 16u * 1024 * 100);
}

// A limit per server holds the rest back unsent on the network thread: the
// server never sees more at once, a queued request aborted before its turn
// never reaches it, and another server's requests do not wait.
TEST_F(HttpRequestTest, AtMostTheLimitRunAtOnceAgainstOneServer) {
    using namespace std::chrono_literals;
    LoopbackContent content;
    ASSERT_TRUE(content.Started());
    std::vector<HttpRequestPtr> heads;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i);
        content.Write(name, std::string(100, 'x'));
        // Holding each answer back for 300 ms makes requests overlap on the server. With 11 of
        // them running three at a time, the batch needs four rounds, about 1.2 s.
        content->SetFault(name, {.stall = 300ms});
        auto r = HttpRequest::Head(content.Url(name));
        r->SetMaxPerServer(3);
        r->Send();
        heads.push_back(r);
    }
    heads.back()->Abort(); // queued behind the first three
    auto other = HttpRequest::Get(server.Url("/text"));
    // The same limit is set for the other server, so this request gets through only if the slots
    // are counted for each server separately.
    other->SetMaxPerServer(3);
    other->Send();
    ASSERT_TRUE(WaitDone(other));
    EXPECT_EQ(other->Result(), eHttpResult::Success);
    EXPECT_FALSE(heads.front()->IsDone()) << "the other server's request did not wait for these";
    ASSERT_TRUE(h.RunFor(
        [&] { return std::all_of(heads.begin(), heads.end(), [](auto& r) { return r->IsDone(); }); }, 15));
    // The twelfth request, f11, is the aborted one and is checked on its own below.
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(heads[i]->Result(), eHttpResult::Success) << heads[i]->Error();
        EXPECT_EQ(heads[i]->GetResponseHeader("Content-Length"), std::optional<std::string>("100"));
    }
    EXPECT_EQ(heads.back()->Result(), eHttpResult::Aborted);
    EXPECT_EQ(content->RequestCount("f11"), 0u);
    // The peak must equal 3 and not just stay under it, so running the requests one by one would
    // fail too.
    EXPECT_EQ(content->PeakConcurrentRequests(), 3u);
}

// Below the speed limit for its span the transfer fails; above it, however
// long it takes, it does not.
TEST_F(HttpRequestTest, ALowSpeedLimitEndsACrawlingTransferButNotAFastEnoughOne) {
    LoopbackContent content;
    ASSERT_TRUE(content.Started());
    content.Write("crawl", std::string(4096, 'c'));
    // At one byte a second the 4096 bytes would take over an hour, so only the speed limit can end
    // this transfer within the deadline.
    content->SetFault("crawl", {.bytesPerSecond = 1});
    auto crawling = HttpRequest::Get(content.Url("crawl"));
    // The transfer fails when it stays below 1024 bytes a second for 1 s.
    crawling->SetLowSpeedLimit(1024, 1);
    crawling->Send();
    // 1.6 MB in 16 KiB pieces 20 ms apart: far above 1 KB a second.
    auto steady = HttpRequest::Get(server.Url("/slow/" + std::to_string(16 * 1024 * 100)));
    // 16 KiB every 20 ms is about 800 KiB a second, far over the same limit, although the whole
    // transfer takes twice the 1 s span.
    steady->SetLowSpeedLimit(1024, 1);
    steady->SetBodyInMemory();
    steady->Send();
    ASSERT_TRUE(h.RunFor([&] { return crawling->IsDone() && steady->IsDone(); }, 15));
    EXPECT_EQ(crawling->Result(), eHttpResult::ConnectionError);
    EXPECT_LT(crawling->DownloadedBytes(), 100u);
    EXPECT_EQ(steady->Result(), eHttpResult::Success) << steady->Error();
}

TEST_F(HttpRequestTest, DecodeOptionsBoundAndShrinkThePicture) {
    auto fitted = HttpRequest::Get(server.Url("/image/png"));
    // The picture is 48 x 32. Fitting it into 24 x 24 takes the smaller factor, 24 / 48 = 0.5, for
    // both sides and gives 24 x 16, so the proportions are kept.
    fitted->SetDecodeTexture({.fitWithin = {24, 24}});
    fitted->Send();
    auto bounded = HttpRequest::Get(server.Url("/image/jpeg"));
    // This option refuses and does not shrink: the side of 48 exceeds 40, so decoding fails even
    // though the other side of 32 would fit.
    bounded->SetDecodeTexture({.maxSide = 40});
    bounded->Send();
    ASSERT_TRUE(h.RunFor([&] { return fitted->IsDone() && bounded->IsDone(); }, 15));
    ASSERT_EQ(fitted->Result(), eHttpResult::Success) << fitted->Error();
    EXPECT_EQ(fitted->Texture()->Width(), 24);
    EXPECT_EQ(fitted->Texture()->Height(), 16);
    EXPECT_EQ(bounded->Result(), eHttpResult::DataProcessingError);
    EXPECT_NE(bounded->Error().find("declares 48 x 32 pixels, more than the 40 x 40 allowed"),
              std::string::npos)
        << bounded->Error();
    EXPECT_FALSE(bounded->Texture());
}

// Escaping works byte by byte for a single path segment. The slash is therefore escaped as well,
// and so is the percent sign, which means that text already escaped would be escaped a second
// time. A two-byte UTF-8 letter becomes two escapes, such as %D0%BB.
TEST(HttpRequestEscape, OnlyUnreservedBytesStayAsTheyAre) {
    const struct {
        std::string_view text;
        std::string_view escaped;
    } cases[] = {
        {"fox_forest-01.mp4", "fox_forest-01.mp4"},
        {"my video.mp4", "my%20video.mp4"},
        {"a/b?c#d&e=f%", "a%2Fb%3Fc%23d%26e%3Df%25"},
        {"~tilde", "~tilde"},
        {"\xD0\xBB\xD0\xB8\xD1\x81", "%D0%BB%D0%B8%D1%81"}, // Cyrillic, upper-case hex
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpRequest::EscapePathSegment(c.text), c.escaped) << c.text;
}

// Addresses read against the page they came from, as a browser reads links.
TEST(ResolveReferenceTest, RelativeAddressesAreReadAgainstTheBase) {
    const std::string base = "http://127.0.0.1:4123/public/files/booksData.json";
    // A plain name replaces the last segment of the base, and ".." goes up from its folder, so
    // "../fox.jpg" leaves /public/files/ for /public/. A leading slash replaces the whole path but
    // keeps host and port, and a double slash keeps only the scheme.
    const std::pair<const char*, const char*> cases[] = {
        {"fox.jpg", "http://127.0.0.1:4123/public/files/fox.jpg"},
        {"icons/fox.jpg", "http://127.0.0.1:4123/public/files/icons/fox.jpg"},
        {"../fox.jpg", "http://127.0.0.1:4123/public/fox.jpg"},
        {"/other/fox.jpg", "http://127.0.0.1:4123/other/fox.jpg"},
        {"//cdn.example/fox.jpg", "http://cdn.example/fox.jpg"},
        {"fox.jpg?v=2", "http://127.0.0.1:4123/public/files/fox.jpg?v=2"},
        // Absolute addresses stand as they were written.
        {"http://127.0.0.1:4000/public/files/fox.jpg", "http://127.0.0.1:4000/public/files/fox.jpg"},
        {"https://books.example/a%20b.jpg", "https://books.example/a%20b.jpg"},
        {"", ""},
    };
    for (const auto& [reference, expected] : cases)
        EXPECT_EQ(HttpRequest::ResolveReference(base, reference), expected) << reference;
    EXPECT_EQ(HttpRequest::ResolveReference("", "fox.jpg"), "fox.jpg")
        << "no base: nothing to read it against";
}
