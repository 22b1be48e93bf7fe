// Each request of the app ends by its own time-out: every one is given a
// different short one, the server never answers it, and the request that
// reached the server is the one that carried that time-out and ended by it.
// (How long the real time-outs are is measured in bench/Timeouts.)

#include "CatalogueFixture.h"

#include "engine/net/HttpRequest.h"
#include "engine/net/NetworkMonitor.h"

#include <chrono>

using namespace engine;
using namespace std::chrono_literals;

namespace {

// A request as the app set it up when it sent it.
struct SentRequest {
    eHttpMethod method;
    std::string url;
    double timeout;
    double stallTimeout;
};

class RequestTimeoutsTest : public CatalogueFixture {
  protected:
    void SetUp() override {
        CatalogueFixture::SetUp();
        HttpRequest::ObserveSends([this](const HttpRequest& r) {
            sent.push_back({r.Method(), r.Url(), r.Timeout(), r.StallTimeout()});
        });
    }
    void TearDown() override {
        HttpRequest::ObserveSends({});
        NetworkMonitor::SetOverride(std::nullopt);
    }

    // The requests sent for `url` with `method`, in the order sent.
    std::vector<SentRequest> SentFor(eHttpMethod method, const std::string& url) const {
        std::vector<SentRequest> out;
        for (const SentRequest& r : sent)
            if (r.method == method && r.url == url)
                out.push_back(r);
        return out;
    }

    std::vector<SentRequest> sent;
};

} // namespace

TEST_F(RequestTimeoutsTest, EachRequestEndsByItsOwnTimeOut) {
    content.Write("booksData.json", CatalogueJson({{"New One", content.Url("n1.jpg")}}));
    content.Write("n1.jpg", JpegIcon(24, 24, 1));
    content.Write("v.mp4", std::string(1000, 'v'));
    Start();
    // Five different values; the icon download's is a stall time-out, which
    // the HTTP client counts in whole seconds.
    dd->probeTimeoutSeconds = 0.2;
    dd->catalogueTimeoutSeconds = 0.35;
    dd->iconSizeQueryTimeout = 0.5;
    dd->videoSizeQueryTimeout = 0.65;
    dd->iconStallTimeout = 1.0;
    const double probe = dd->probeTimeoutSeconds;
    const double catalogue = dd->catalogueTimeoutSeconds;
    const double iconHead = dd->iconSizeQueryTimeout;
    const double videoHead = dd->videoSizeQueryTimeout;
    const double iconStall = dd->iconStallTimeout;
    const std::string catalogueUrl = content.Url("booksData.json");
    const std::string iconUrl = content.Url("n1.jpg");
    const std::string videoUrl = content.Url("v.mp4");
    const auto timedOut = [&](const std::string& text) {
        return text.find("timed out") != std::string::npos || text.find("too slow") != std::string::npos;
    };

    // The two stages of the probe: the public site, then the content server.
    site->SetFault("index.html", {.stall = 60s});
    EXPECT_EQ(Probe(), std::optional<std::string>("no internet"));
    site->ClearFaults();
    ASSERT_EQ(sent.size(), 1u) << "the content server is not asked";
    EXPECT_EQ(sent[0].url, site.Url("index.html"));
    EXPECT_EQ(sent[0].timeout, probe);
    EXPECT_EQ(sent[0].stallTimeout, 0.0);
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Info, "No internet connection! Operation timed out"));

    sent.clear();
    h.Log().Clear();
    content->SetFault("booksData.json", {.stall = 60s});
    EXPECT_EQ(Probe(), std::optional<std::string>("no server"));
    content->ClearFaults();
    ASSERT_EQ(sent.size(), 2u) << "the two stages";
    for (const SentRequest& r : sent)
        EXPECT_EQ(r.timeout, probe) << r.url;
    EXPECT_EQ(sent.back().url, catalogueUrl);
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Info, "No internet connection! Operation timed out"));

    // The catalogue download, after a probe that passes.
    sent.clear();
    content->ResetRequestCounts();
    content->SetFault("booksData.json", {.stall = 60s, .afterRequests = 1});
    ASSERT_TRUE(PullAndWait());
    content->ClearFaults();
    const auto catalogueRequests = [&] {
        auto all = SentFor(eHttpMethod::Get, catalogueUrl);
        const auto heads = SentFor(eHttpMethod::Head, catalogueUrl);
        all.insert(all.end(), heads.begin(), heads.end());
        return all;
    }();
    ASSERT_EQ(catalogueRequests.size(), 2u) << "the probe's and the download";
    EXPECT_EQ(std::count_if(catalogueRequests.begin(), catalogueRequests.end(),
                            [&](const SentRequest& r) { return r.timeout == probe; }),
              1);
    EXPECT_EQ(std::count_if(catalogueRequests.begin(), catalogueRequests.end(),
                            [&](const SentRequest& r) { return r.timeout == catalogue; }),
              1);
    h.Step();
    MessageBox* box = NewestBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(StartsWith(box->messageText->GetText(), ErrorWhile("loading books data")));
    EXPECT_TRUE(timedOut(box->messageText->GetText())) << box->messageText->GetText();
    h.Click(box->buttonOne->GetNode());
    h.Step(2);

    // The icon's size query and its download.
    sent.clear();
    h.Log().Clear();
    content->SetFault("n1.jpg", {.stall = 60s});
    ASSERT_TRUE(PullAndWait());
    MessageBox* question = WaitForBox("download_books_permission_title_text");
    ASSERT_NE(question, nullptr) << "the size query never ended";
    const auto heads = SentFor(eHttpMethod::Head, iconUrl);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].timeout, iconHead);
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Info, "Error While Getting Length: Operation timed out"));
    h.Click(question->buttonTwo->GetNode());
    MessageBox* error = WaitForBox("error");
    ASSERT_NE(error, nullptr) << "the icon download never ended";
    content->ClearFaults();
    const auto gets = SentFor(eHttpMethod::Get, iconUrl);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].timeout, 0.0);
    EXPECT_EQ(gets[0].stallTimeout, iconStall);
    EXPECT_TRUE(StartsWith(error->messageText->GetText(), IconsNotLoaded(1)))
        << error->messageText->GetText();
    EXPECT_TRUE(timedOut(error->messageText->GetText())) << error->messageText->GetText();
    h.Click(error->buttonOne->GetNode());
    h.Step(2);

    // A video's size query before its download: the download follows only
    // once the query has ended.
    sent.clear();
    NetworkMonitor::SetOverride(eNetworkReachability::ReachableViaLocalAreaNetwork);
    content->SetFault("v.mp4", {.stall = 60s});
    dd->DownloadVideo("v.mp4");
    ASSERT_TRUE(RunUntil([&] { return !SentFor(eHttpMethod::Get, videoUrl).empty(); }))
        << "the size query never ended";
    const auto videoHeads = SentFor(eHttpMethod::Head, videoUrl);
    ASSERT_EQ(videoHeads.size(), 1u);
    EXPECT_EQ(videoHeads[0].timeout, videoHead);
    dd->CancelDownloadingVideos();
    content->ClearFaults();
    h.Step(2);
}
