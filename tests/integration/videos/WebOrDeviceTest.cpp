// Where a video plays from: the device copy at once whatever the network,
// otherwise the stream URL or a connection status, after the probe.

#include "DownloadFixture.h"

using namespace engine;
using namespace downloadtest;

namespace {

// Answers are kept in a list, so a callback that fires twice shows as a second entry. The lambda
// captures this, so the fixture must outlive any lookup it starts.
class WebOrDeviceTest : public DownloadTest {
  protected:
    // Starts the lookup on the video controller, as the player does, and
    // records every answer.
    void Ask(const std::string& name) {
        Videos().StartTask(
            Downloader().GetWebOrDeviceURL(name, [this](const std::string& a) { answers.push_back(a); }));
    }
    std::vector<std::string> answers;
};

} // namespace

TEST_F(WebOrDeviceTest, VideoOnTheDeviceAnswersItsPathAtOnceOffline) {
    network.Set(eNetworkReachability::NotReachable);
    ScreenOptions s = VideoScreenOptions(content);
    // Both addresses refuse connections, so an answer here cannot depend on reaching either
    // server.
    s.content->publicProbeURL = ClosedPortUrl("probe.html");
    s.content->downloadURL = ClosedPortUrl("booksData.json");
    settings = s;
    Enter(MakeBook("Book", {"clip.mp4"}, false));
    PutOnDevice("clip.mp4", "video");

    Ask("clip.mp4");
    // Nothing steps the harness between Ask and this check, so the answer has to arrive inside
    // StartTask itself.
    ASSERT_EQ(answers.size(), 1u) << "answered within the first step";
    EXPECT_EQ(answers[0], DevicePath("clip.mp4"));
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Video exists on Device! Using local URL"));
    EXPECT_FALSE(LoadingPanelOpen());
    // The condition is never true, so this runs for the full 0.3 seconds and gives a late second
    // answer or a stray probe time to show.
    h.RunFor([] { return false; }, 0.3);
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_FALSE(h.Log().HasContaining(eLogLevel::Info, "Checking internet connection"));
    EXPECT_EQ(content->TotalRequestCount(), 0u);
    EXPECT_TRUE(OpenBoxes().empty());
}

namespace {

struct WebCase {
    const char* name;
    bool publicSiteUp;
    bool serverUp;
    const char* answer; // nullptr: the stream URL
};

// GoogleTest finds this through the namespace of WebCase; without it, a failing case would be
// printed as raw bytes.
void PrintTo(const WebCase& c, std::ostream* os) {
    *os << c.name;
}

class WebAnswerTest : public WebOrDeviceTest, public ::testing::WithParamInterface<WebCase> {};

} // namespace

TEST_P(WebAnswerTest, VideoNotOnTheDeviceAnswersAfterTheProbe) {
    const WebCase& c = GetParam();
    ScreenOptions s = VideoScreenOptions(content);
    // Each flag that is false swaps in a closed port. In NoInternet the content server stays up,
    // yet "no internet" is expected, so the public probe alone decides that answer.
    if (!c.publicSiteUp)
        s.content->publicProbeURL = ClosedPortUrl("probe.html");
    if (!c.serverUp) {
        s.content->downloadURL = ClosedPortUrl("booksData.json");
        s.content->urlVideoWebPath = ClosedPortUrl("");
    }
    settings = s;
    Enter(MakeBook("Book", {"clip.mp4"}, false));
    content.Write("clip.mp4", "served");

    Ask("clip.mp4");
    // The lookup must still be waiting on the probe here, unlike the device case, which has
    // answered by this point.
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(LoadingPanelOpen());
    EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Video does not exists on Device! Stream video from web!"));
    ASSERT_TRUE(h.RunFor([&] { return !answers.empty(); }, 10));
    // One more step before counting, so a second answer in the following frame would be caught.
    h.Step();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], c.answer ? std::string(c.answer) : s.content->urlVideoWebPath + "clip.mp4");
    EXPECT_FALSE(LoadingPanelOpen());
    // Telling the reader is the caller's job.
    EXPECT_TRUE(OpenBoxes().empty());
    // The clip is really served, so zero requests shows that the lookup only builds the address.
    EXPECT_EQ(content->RequestCount("clip.mp4"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Probes, WebAnswerTest,
                         ::testing::Values(WebCase{"Connected", true, true, nullptr},
                                           WebCase{"ServerDown", true, false, "no server"},
                                           WebCase{"NoInternet", false, true, "no internet"}),
                         [](const auto& info) { return std::string(info.param.name); });
