// Resuming a download into a file that holds its first part, against the
// content server (byte ranges, ETag, If-Range): a 206 from the file's length
// is appended, any other answer replaces the file, a range from elsewhere is
// refused, a range of no bytes leaves the file as it was; the head can be
// read before the transfer ends; a full disk is told apart from other write
// failures.

#include "ContentServer.h"
#include "support/RawServer.h"

#include "engine/io/Files.h"
#include "engine/net/HttpRequest.h"
#include "engine/testing/Harness.h"
#include "engine/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>

using namespace engine;

namespace {

class ResumeTest : public ::testing::Test {
  protected:
    ResumeTest() : h(HarnessOptions{.clock = eClockMode::WallClock}) {
        std::mt19937 gen(7);
        whole.resize(300000);
        for (auto& c : whole)
            c = static_cast<char>(gen() & 0xff);
        std::ofstream(root / "clip.mp4", std::ios::binary) << whole;
        contentserver::ServerOptions o;
        o.port = 0;
        o.root = root;
        o.log = [](const std::string&) {};
        server = std::make_unique<contentserver::ContentServer>(o);
        started = server->Start();
    }
    ~ResumeTest() override { server->Stop(); }

    std::string Part() const { return (h.DataFolder() / ".clip.mp4.part").string(); }
    void WritePart(std::size_t bytes) { std::ofstream(Part(), std::ios::binary) << whole.substr(0, bytes); }
    std::string ReadPart() const { return Files::ReadAllText(Part()).value_or("(none)"); }
    std::string ETag() {
        auto head = HttpRequest::Head(server->BaseUrl() + "clip.mp4");
        head->Send();
        h.RunFor([&] { return head->IsDone(); }, 10);
        return head->GetResponseHeader("ETag").value_or("");
    }
    // GET clip.mp4 into the part, resuming from `from` with these headers.
    HttpRequestPtr Resume(std::uint64_t from, const std::string& range, const std::string& ifRange) {
        auto r = HttpRequest::Get(server->BaseUrl() + "clip.mp4");
        r->SetDownloadFile(Part(), from);
        r->SetRequestHeader("Range", range);
        if (!ifRange.empty())
            r->SetRequestHeader("If-Range", ifRange);
        r->Send();
        EXPECT_TRUE(h.RunFor([&] { return r->IsDone(); }, 10));
        return r;
    }

    Harness h;
    engine::TempFolder temp{"bc-resume"};
    std::filesystem::path root = temp.Path();
    std::string whole;
    std::unique_ptr<contentserver::ContentServer> server;
    bool started = false;
};

} // namespace

TEST_F(ResumeTest, ARangeFromTheFilesLengthIsAppendedAndAnythingElseReplacesIt) {
    ASSERT_TRUE(started);
    const std::string etag = ETag();
    ASSERT_FALSE(etag.empty());

    WritePart(120000);
    auto same = Resume(120000, "bytes=120000-", etag);
    EXPECT_EQ(same->Result(), eHttpResult::Success) << same->Error();
    EXPECT_EQ(same->ResponseCode(), 206);
    EXPECT_EQ(same->DownloadedBytes(), whole.size() - 120000);
    EXPECT_TRUE(ReadPart() == whole);

    // The file changed on the server meanwhile: a 200, which replaces the part.
    WritePart(120000);
    auto changed = Resume(120000, "bytes=120000-", "\"another version\"");
    EXPECT_EQ(changed->Result(), eHttpResult::Success) << changed->Error();
    EXPECT_EQ(changed->ResponseCode(), 200);
    EXPECT_TRUE(ReadPart() == whole);
}

TEST_F(ResumeTest, ARangeThatDoesNotContinueTheFileIsRefusedAndTheFileKept) {
    ASSERT_TRUE(started);
    const std::string etag = ETag();
    struct Case {
        const char* name;
        std::size_t partBytes;
        std::uint64_t from;
        const char* range;
    };
    const Case cases[] = {
        {"the range starts elsewhere", 120000, 120000, "bytes=130000-"},
        {"the file is shorter than it was said to be", 110000, 120000, "bytes=120000-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritePart(c.partBytes);
        auto r = Resume(c.from, c.range, etag);
        EXPECT_EQ(r->Result(), eHttpResult::DataProcessingError);
        EXPECT_TRUE(ReadPart() == whole.substr(0, c.partBytes)) << "the part was changed";
        EXPECT_EQ(r->FileErrorCode(), 0);
    }
}

TEST_F(ResumeTest, TheHeadIsReadableBeforeTheTransferEnds) {
    ASSERT_TRUE(started);
    server->SetFault("clip.mp4", {.bytesPerSecond = 200000});
    auto r = HttpRequest::Get(server->BaseUrl() + "clip.mp4");
    r->SetDownloadFile(Part());
    r->Send();
    EXPECT_FALSE(r->HeadReceived());
    ASSERT_TRUE(h.RunFor([&] { return r->HeadReceived(); }, 10));
    EXPECT_FALSE(r->IsDone());
    EXPECT_EQ(r->ResponseCode(), 200);
    EXPECT_EQ(r->GetResponseHeader("Content-Length"), std::to_string(whole.size()));
    EXPECT_TRUE(r->GetResponseHeader("ETag").has_value());
    ASSERT_TRUE(h.RunFor([&] { return r->IsDone(); }, 20));
    EXPECT_TRUE(r->Succeeded());
    EXPECT_EQ(r->GetResponseHeader("Content-Length"), std::to_string(whole.size()));
}

TEST_F(ResumeTest, AFullDiskIsToldByItsErrorCode) {
    ASSERT_TRUE(started);
    auto r = HttpRequest::Get(server->BaseUrl() + "clip.mp4");
    r->SetDownloadFile("/dev/full");
    r->Send();
    ASSERT_TRUE(h.RunFor([&] { return r->IsDone(); }, 10));
    EXPECT_EQ(r->Result(), eHttpResult::DataProcessingError);
    EXPECT_EQ(r->FileErrorCode(), ENOSPC);
    EXPECT_NE(r->Error().find("No space left on device"), std::string::npos) << r->Error();
}

TEST_F(ResumeTest, AnErrorAnswerToAResumeLeavesTheFileAsItWas) {
    ASSERT_TRUE(started);
    WritePart(120000);
    auto r = Resume(120000, "bytes=400000-", ETag()); // past the end: 416
    EXPECT_EQ(r->Result(), eHttpResult::ProtocolError);
    EXPECT_EQ(r->ResponseCode(), 416);
    EXPECT_TRUE(ReadPart() == whole.substr(0, 120000));
}

TEST_F(ResumeTest, ARangeAnswerWithNoBytesLeavesTheFileAsItWas) {
    // Nothing of the body to write: the file is opened at the end, and still
    // only appended to when the answer continues it.
    struct Case {
        const char* name;
        const char* contentRange;
        eHttpResult result;
    };
    const Case cases[] = {
        {"it continues the file", "bytes 120000-119999/120000", eHttpResult::Success},
        {"it starts elsewhere", "bytes 0-0/120000", eHttpResult::DataProcessingError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritePart(120000);
        RawServer raw(std::string("HTTP/1.1 206 Partial Content\r\nContent-Length: 0\r\nContent-Range: ") +
                          c.contentRange,
                      "", eRawEnd::HoldOpen);
        auto r = HttpRequest::Get(raw.Url());
        r->SetDownloadFile(Part(), 120000);
        r->SetRequestHeader("Range", "bytes=120000-");
        r->Send();
        ASSERT_TRUE(h.RunFor([&] { return r->IsDone(); }, 10));
        EXPECT_EQ(r->Result(), c.result) << r->Error();
        EXPECT_EQ(r->ResponseCode(), 206);
        EXPECT_TRUE(ReadPart() == whole.substr(0, 120000)) << "the part was changed";
    }
}
