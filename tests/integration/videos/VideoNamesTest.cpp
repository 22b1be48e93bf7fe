// Video names on their way to the server and the device: a name is one
// percent-encoded segment of the address it is fetched, probed and
// streamed from, and the device copy keeps the plain name; a name that is
// not a plain file name is neither fetched, streamed nor stored.

#include "DownloadFixture.h"

#include "engine/media/VideoPlayer.h"
#include "engine/net/HttpRequest.h"
#include "support/TestMedia.h"

#include <fstream>

using namespace engine;
using namespace downloadtest;

namespace {

struct NameCase {
    const char* name;
    const char* onServer; // the path segment of its address
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class VideoNameTest : public DownloadTest, public ::testing::WithParamInterface<NameCase> {};

} // namespace

TEST_P(VideoNameTest, IsFetchedProbedAndStreamedEncodedAndStoredPlain) {
    const NameCase& c = GetParam();
    network.Set(eNetworkReachability::ReachableViaCarrierDataNetwork);
    const std::string bytes = Serve(c.name, 1048576 + 100);
    Enter(MakeBook("Book", {c.name}, false));

    // Streamed: the address has the encoded name, and it reaches the file.
    std::vector<std::string> answers;
    auto lookup = Downloader().GetWebOrDeviceURL(c.name, [&](const std::string& a) { answers.push_back(a); });
    Videos().StartTask(std::move(lookup));
    ASSERT_TRUE(h.RunFor([&] { return !answers.empty(); }, 10));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], content->BaseUrl() + c.onServer);
    EXPECT_EQ(Downloader().VideoWebURL(c.name), answers[0]);
    auto get = HttpRequest::Get(answers[0]);
    get->SetBodyInMemory();
    get->Send();
    ASSERT_TRUE(h.RunFor([&] { return get->IsDone(); }, 10));
    EXPECT_EQ(get->ResponseCode(), 200);
    EXPECT_EQ(get->BodyText(), bytes);
    content->ResetRequestCounts();

    // Probed (the size question on carrier data) and fetched.
    Downloader().DownloadVideo(c.name);
    ASSERT_TRUE(h.RunFor([] { return NewestBox() != nullptr; }, 10));
    h.Step();
    EXPECT_EQ(NewestBox()->messageText->GetText(), T("download_videos_permission_message_text") + "1MB");
    Press(*NewestBox(), 2);
    ASSERT_TRUE(RunBatch());
    EXPECT_EQ(content->RequestCount(c.name), 3u)
        << "the size question's and the space check's HEAD and a GET of the name";
    EXPECT_EQ(ReadDevice(c.name), bytes);
    EXPECT_EQ(DeviceFileNames(), std::vector<std::string>{c.name});
    EXPECT_TRUE(OpenBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, VideoNameTest,
                         ::testing::Values(NameCase{"my video.mp4", "my%20video.mp4"},
                                           NameCase{"a#1.mp4", "a%231.mp4"}, NameCase{"q?x.mp4", "q%3Fx.mp4"},
                                           NameCase{"100%.mp4", "100%25.mp4"},
                                           NameCase{"видео.mp4", "%D0%B2%D0%B8%D0%B4%D0%B5%D0%BE.mp4"},
                                           NameCase{"ビデオ+1.mp4", "%E3%83%93%E3%83%87%E3%82%AA%2B1.mp4"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(DownloadTest, ANameThatIsNotAPlainFileNameIsNotStreamed) {
    content.Write("passwd", "secret");
    Enter(MakeBook("Book", {"../../../etc/passwd", "a/../passwd"}, false));
    for (const char* name : {"../../../etc/passwd", "a/../passwd", "..", ""}) {
        SCOPED_TRACE(name);
        bool answered = false;
        auto lookup = Downloader().GetWebOrDeviceURL(name, [&](const std::string&) { answered = true; });
        Videos().StartTask(std::move(lookup));
        h.RunFor([] { return false; }, 0.2);
        EXPECT_FALSE(answered);
        ASSERT_EQ(OpenBoxes().size(), 1u);
        EXPECT_TRUE(StartsWith(NewestBox()->messageText->GetText(), ErrorWhile("streaming video")));
        Press(*NewestBox(), 1);
    }
    EXPECT_EQ(content->TotalRequestCount(), 0u);
}

// The device copy of a name that means something in a URL plays as that file.
TEST_F(DownloadTest, ADeviceCopyWithAnUnusualNamePlays) {
    Enter(MakeBook("Book", {}, false));
    for (const char* name : {"a#1 copy.mp4", "q?x%20.mp4"}) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(testmedia::Media("tracks3.mp4"), h.DataFolder() / name);
        Videos().StartPlayingVideo(DevicePath(name));
        ASSERT_NE(Videos().Player(), nullptr);
        ASSERT_TRUE(h.RunFor([&] { return Videos().Player()->IsPrepared(); }, 20));
        EXPECT_FALSE(h.Log().HasContaining(eLogLevel::Warning, "[VideoPlayer] Play Movie Error"));
        Videos().CloseVideo();
        h.Step();
    }
    EXPECT_TRUE(testmedia::NoPipelinesWithin(20.0));
}
