// The content server's validators (ETag, Last-Modified) and the conditional requests that
// use them: If-None-Match and If-Modified-Since (304), If-Range (a range only of the same
// version); and the faults that shape a transfer over time (a slow link, drops of the first
// GETs only).

#include "ServerFixture.h"
#include "Validators.h"
#include "support/HttpProbe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace servertest {
namespace {

using contentserver::FileVersion;

// Serves one file, clip.mp4, whose size and modification time the tests control, because the
// expected ETags and dates depend on both.
class ValidatorTest : public ServerFixture {
  protected:
    void SetUp() override {
        // The base creates root and starts the server, so it must run before WriteFile. Files
        // written later are still served, which lets the tests change the clip while the server
        // runs.
        ServerFixture::SetUp();
        WriteFile("clip.mp4", clip);
    }
    CurlResult Get(std::vector<std::string> headers, const std::string& range = "") {
        return CurlFetch({.url = Url("clip.mp4"), .range = range, .headers = std::move(headers)});
    }
    // Sets the file's modification time to `seconds` since the epoch.
    void Touch(std::int64_t seconds) {
        // The first entry is the access time and the second the modification time. Zero
        // nanoseconds keep the time on a whole second, the finest step an HTTP date can express.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (root / "clip.mp4").c_str(), times, 0), 0);
    }

    // Initialised when the fixture is constructed, so it is ready before SetUp writes it to disk.
    const std::string clip = PatternBytes(100000);
};

TEST_F(ValidatorTest, AnswersCarryAnETagAndLastModifiedThatChangeWithTheFile) {
    Touch(1700000000);
    const CurlResult get = Get({});
    const CurlResult head = CurlFetch({.url = Url("clip.mp4"), .head = true});
    ASSERT_EQ(get.status, 200);
    const std::string etag = get.Header("etag");
    EXPECT_TRUE(etag.starts_with("\"") && etag.ends_with("\"")) << etag;
    EXPECT_EQ(get.Header("last-modified"), "Tue, 14 Nov 2023 22:13:20 GMT");
    EXPECT_EQ(head.Header("etag"), etag);
    EXPECT_EQ(head.Header("last-modified"), get.Header("last-modified"));

    Touch(1700000001);
    EXPECT_NE(Get({}).Header("etag"), etag) << "a new time";
    WriteFile("clip.mp4", clip + "x");
    Touch(1700000001);
    EXPECT_NE(Get({}).Header("etag"), etag) << "a new size";
}

TEST_F(ValidatorTest, ConditionalGetsAnswerNotModifiedWithoutBody) {
    Touch(1700000000);
    // The header value includes its quotes, so the cases below append it to a header as it stands.
    const std::string etag = Get({}).Header("etag");
    struct Case {
        const char* name;
        std::vector<std::string> headers;
        long status;
    };
    // The file's time is 22:13:20. An equal or later If-Modified-Since means nothing has changed
    // and gives 304; 22:13:19 is one second too early and gives 200. A date that can't be parsed
    // is ignored. In the last case the date alone would give 304, but the ETag that doesn't match
    // decides, so the file is sent.
    const Case cases[] = {
        {"same ETag", {"If-None-Match: " + etag}, 304},
        {"weak form of it", {"If-None-Match: W/" + etag}, 304},
        {"in a list", {"If-None-Match: \"other\", " + etag}, 304},
        {"any", {"If-None-Match: *"}, 304},
        {"another ETag", {"If-None-Match: \"other\""}, 200},
        {"same date", {"If-Modified-Since: Tue, 14 Nov 2023 22:13:20 GMT"}, 304},
        {"later date", {"If-Modified-Since: Wed, 15 Nov 2023 00:00:00 GMT"}, 304},
        {"earlier date", {"If-Modified-Since: Tue, 14 Nov 2023 22:13:19 GMT"}, 200},
        {"RFC 850 date", {"If-Modified-Since: Tuesday, 14-Nov-23 22:13:20 GMT"}, 304},
        {"not a date", {"If-Modified-Since: yesterday"}, 200},
        {"ETag wins over the date",
         {"If-None-Match: \"other\"", "If-Modified-Since: Wed, 15 Nov 2023 00:00:00 GMT"},
         200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurlResult r = Get(c.headers);
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, c.status);
        // A 304 has no body but still repeats the ETag, so a client can tell which stored version
        // remains valid.
        if (c.status == 304) {
            EXPECT_EQ(r.body, "");
            EXPECT_EQ(r.Header("etag"), etag);
        } else {
            EXPECT_TRUE(r.body == clip);
        }
    }
}

TEST_F(ValidatorTest, IfRangeServesTheRangeOnlyOfTheSameVersion) {
    Touch(1700000000);
    const std::string etag = Get({}).Header("etag");
    struct Case {
        const char* name;
        std::string ifRange;
        bool partial;
    };
    // If-Range is stricter than the conditions above: the weak form of the right ETag is refused,
    // and a date must be equal, so even one second later (22:13:21) fails.
    const Case cases[] = {
        {"same ETag", etag, true},
        {"same date", "Tue, 14 Nov 2023 22:13:20 GMT", true},
        {"another ETag", "\"other\"", false},
        {"weak ETag", "W/" + etag, false},
        {"another date", "Tue, 14 Nov 2023 22:13:21 GMT", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An open range runs to the last byte: 100000 - 40000 = 60000 bytes, at positions 40000 to
        // 99999.
        const CurlResult r = Get({"If-Range: " + c.ifRange}, "bytes=40000-");
        ASSERT_EQ(r.code, CURLE_OK);
        if (c.partial) {
            EXPECT_EQ(r.status, 206);
            EXPECT_EQ(r.Header("content-range"), "bytes 40000-99999/100000");
            EXPECT_TRUE(r.body == clip.substr(40000));
        } else {
            // A validator that doesn't match is no error. The range is dropped and the whole file
            // comes with 200, so a client can't join parts of two versions.
            EXPECT_EQ(r.status, 200);
            EXPECT_TRUE(r.body == clip);
        }
    }
}

TEST_F(ValidatorTest, DatesReadInTheThreeFormsOnly) {
    // The first three lines name one instant in the three forms HTTP accepts. The second has a
    // two-digit year, where 94 must become 1994, and the third pads the day with a space instead
    // of a zero. HttpDate writes the first form.
    EXPECT_EQ(contentserver::ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(contentserver::ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
    EXPECT_EQ(contentserver::ParseHttpDate("Sun Nov  6 08:49:37 1994"), 784111777);
    EXPECT_EQ(contentserver::ParseHttpDate("1994-11-06T08:49:37Z"), std::nullopt);
    EXPECT_EQ(contentserver::ParseHttpDate(""), std::nullopt);
    EXPECT_EQ(contentserver::HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST_F(ValidatorTest, AThrottledBodyStillArrivesWhole) {
    // At this rate the 100000 bytes take about a tenth of a second, so the test stays quick.
    server->SetFault("clip.mp4", {.bytesPerSecond = 1000000});
    const CurlResult r = Get({});
    ASSERT_EQ(r.code, CURLE_OK);
    EXPECT_TRUE(r.body == clip);
    const CurlResult ranged = Get({}, "bytes=90000-");
    EXPECT_TRUE(ranged.body == clip.substr(90000));
}

TEST_F(ValidatorTest, AFaultForTheFirstGetsOnlyIsUsedUpByThemAndSkipsHeads) {
    // HEADs sit between the GETs on purpose. If they counted, the first HEAD and the first GET
    // would use up the two drops and the second GET would arrive whole. The drop shows as
    // CURLE_PARTIAL_FILE because the announced length is 100000 and the body ends early.
    server->SetFault("clip.mp4", {.dropAfterBytes = 1000, .onlyFirstGets = 2});
    EXPECT_EQ(CurlFetch({.url = Url("clip.mp4"), .head = true}).Header("content-length"), "100000");
    EXPECT_EQ(Get({}).code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(CurlFetch({.url = Url("clip.mp4"), .head = true}).status, 200);
    EXPECT_EQ(Get({}).code, CURLE_PARTIAL_FILE);
    const CurlResult third = Get({});
    EXPECT_EQ(third.code, CURLE_OK);
    EXPECT_TRUE(third.body == clip);
    // One more GET shows that the fault stays used up after the first whole answer.
    EXPECT_EQ(Get({}).code, CURLE_OK);
}

} // namespace
} // namespace servertest
