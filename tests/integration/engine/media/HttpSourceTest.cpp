// Streaming over HTTP from a server on loopback: the video plays (with the
// chosen track, and seeking), and a source the server cannot give is an error.

#include "VideoTestSupport.h"

#include "engine/media/AudioCapture.h"

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

using namespace engine;
using namespace videotest;

class HttpSourceTest : public VideoTest {
  protected:
    void SetUp() override {
        VideoTest::SetUp();
        // Files with range requests, as a content server serves them.
        ASSERT_TRUE(server.set_mount_point("/media", BC_TEST_MEDIA_DIR));
        server.Get("/page.mp4", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>Not here</body></html>", "text/html");
        });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    void TearDown() override {
        // Players first: the server waits for the connections they hold.
        for (auto& child : root->Children())
            child->Destroy();
        h.Step();
        EXPECT_TRUE(NoPipelinesWithin(5.0));
        server.stop();
        if (thread.joinable())
            thread.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
};

TEST_F(HttpSourceTest, StreamPlaysWithTheChosenTrackAndSeeks) {
    Notifications n;
    auto capture = std::make_shared<AudioCapture>();
    VideoPlayer& p = AddPlayer(Url("/media/tracks4.mp4"), &n);
    p.SetAudioCapture(capture);
    p.SetControlledAudioTrackCount(4);
    for (std::uint16_t i = 0; i < 4; ++i)
        p.EnableAudioTrack(i, i == 3);
    ASSERT_TRUE(PrepareAndWait(p, n)) << n.lastError;
    EXPECT_EQ(p.FrameCount(), 75u);
    EXPECT_EQ(p.AudioTrackCount(), 4);
    EXPECT_EQ(p.Texture()->Width(), 160);

    p.SetTime(1.0);
    ASSERT_TRUE(RunFor([&] { return n.seeks == 1; }, 10)) << n.lastError;
    EXPECT_NEAR(p.Time(), 1.0, 0.05);
    p.Play();
    ASSERT_TRUE(RunFor([&] { return capture->Seconds() >= 0.6 || n.errors > 0; }, 10)) << n.lastError;
    EXPECT_EQ(capture->DominantTone(kTrackTones, 0.4), kTrackTones[3]);
    EXPECT_GT(p.Time(), 1.0);
    EXPECT_EQ(n.errors, 0);
    EXPECT_FALSE(n.offMainThread);
}

TEST_F(HttpSourceTest, SourcesTheServerCannotGiveAreErrors) {
    ExpectEachFailsOnce(UnplayableHttpSources(Url("")));
}
