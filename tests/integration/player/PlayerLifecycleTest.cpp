// The player's life on the QR reader screen: fitting the picture to the
// view, closing (while preparing and while playing), the full-screen
// fallback for a video that cannot be played, and a second video while one
// is open.

#include "PlayerFixture.h"

#include "engine/media/FullScreenMoviePlayer.h"
#include "engine/render/OrthoCamera.h"
#include "engine/render/QuadRenderer.h"

#include <cmath>

using namespace engine;
using namespace playertest;

namespace {

struct QuadCase {
    const char* name;
    bool turned; // the quad turned a quarter turn, as a phone's camera quad is
    int screenWidth;
    int screenHeight;
    const char* file;
    int videoWidth;
    int videoHeight;
    const char* line;
    float x; // times o2
    float y; // times o2
};

void PrintTo(const QuadCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const kMatch = "Aspect ratios match";
const char* const kPillarbox = "Screen or window is wider than the target: pillarbox.";
const char* const kLetterbox = "Screen or window is narrower than the target: letterbox.";

const QuadCase kQuadCases[] = {
    // A quad turned a quarter turn: its x axis along the view's height.
    {"TurnedSameAspect", true, 1080, 1920, "size1920x1080.mp4", 1920, 1080, kMatch, 1.0f, 0.5625f},
    {"TurnedPillarbox", true, 1080, 1920, "size1440x1080.mp4", 1440, 1080, kPillarbox, 0.75f, 0.5625f},
    {"TurnedLetterbox", true, 1536, 2048, "size1920x1080.mp4", 1920, 1080, kLetterbox, 1.0f, 0.5625f},
    // Upright in the window: as wide as the view (o2 * width / height) or as tall (o2).
    {"Upright16by9InAPortraitWindow", false, 1080, 1920, "size1920x1080.mp4", 1920, 1080, kLetterbox, 0.5625f,
     0.31640625f},
    {"Upright4by3InAPortraitWindow", false, 1080, 1920, "size1440x1080.mp4", 1440, 1080, kLetterbox, 0.5625f,
     0.421875f},
    {"Upright16by9InATallWindow", false, 600, 1600, "size1920x1080.mp4", 1920, 1080, kLetterbox, 0.375f,
     0.2109375f},
    {"Upright16by9InAWideWindow", false, 1920, 1080, "size1920x1080.mp4", 1920, 1080, kMatch, 16.0f / 9.0f,
     1.0f},
    {"Upright4by3InAWideWindow", false, 1920, 1080, "size1440x1080.mp4", 1440, 1080, kPillarbox, 4.0f / 3.0f,
     1.0f},
};

const char* const kQuadLines[] = {kMatch, kPillarbox, kLetterbox};

class QuadSizeTest : public PlayerTest, public ::testing::WithParamInterface<QuadCase> {};

} // namespace

TEST_P(QuadSizeTest, PictureFitsTheView) {
    const QuadCase& c = GetParam();
    h.Backend().SetScreenSize(c.screenWidth, c.screenHeight);
    Enter(MakeBook("Sizes", {c.file}, false));
    Node* quadNode = h.Find("VideoQuad");
    EXPECT_EQ(quadNode, nullptr) << "the video quad is hidden until a video is ready";
    EXPECT_EQ(Videos()->quad->GetNode().transform.rotationDegrees, 0.0f)
        << "the screen's quad stands upright";
    if (c.turned)
        Videos()->quad->GetNode().transform.rotationDegrees = 90.0f;
    Videos()->StartPlayingVideo(Media(c.file));
    ASSERT_TRUE(WaitUntilPlaying());

    VideoPlayer* p = Player();
    ASSERT_EQ(p->Texture()->Width(), c.videoWidth);
    ASSERT_EQ(p->Texture()->Height(), c.videoHeight);
    const float o2 = 2.0f * OrthoCamera::Main()->orthographicSize;
    quadNode = h.Find("VideoQuad");
    ASSERT_NE(quadNode, nullptr);
    EXPECT_TRUE(quadNode->ActiveSelf());
    EXPECT_FLOAT_EQ(quadNode->transform.scale.x, c.x * o2);
    EXPECT_FLOAT_EQ(quadNode->transform.scale.y, c.y * o2);
    EXPECT_FLOAT_EQ(quadNode->transform.scale.z, 1.0f);
    // Drawn, the picture lies inside the view and touches two of its edges.
    const DrawCommand cmd = *quadNode->GetComponent<QuadRenderer>()->MakeCommand(
        *OrthoCamera::Main(), c.screenWidth, c.screenHeight);
    const bool sideways = c.turned;
    const float shownW = sideways ? cmd.rect.h : cmd.rect.w;
    const float shownH = sideways ? cmd.rect.w : cmd.rect.h;
    EXPECT_LE(shownW, c.screenWidth + 0.5f);
    EXPECT_LE(shownH, c.screenHeight + 0.5f);
    EXPECT_TRUE(std::fabs(shownW - c.screenWidth) < 0.5f || std::fabs(shownH - c.screenHeight) < 0.5f)
        << shownW << "x" << shownH;
    for (const char* line : kQuadLines)
        EXPECT_EQ(h.Log().Has(eLogLevel::Info, line), std::string(line) == c.line) << line;
    // The picture keeps the video's shape and the video's frames go onto the quad.
    EXPECT_FLOAT_EQ(quadNode->transform.scale.x / quadNode->transform.scale.y,
                    static_cast<float>(p->Texture()->Width()) / static_cast<float>(p->Texture()->Height()));
    auto* quad = quadNode->GetComponent<QuadRenderer>();
    EXPECT_EQ(quad->material.mainTexture, p->Texture());
    const std::uint64_t version = p->Texture()->Version();
    ASSERT_TRUE(RunFor([&] { return quad->material.mainTexture->Version() > version; }, 5));
}

INSTANTIATE_TEST_SUITE_P(Screens, QuadSizeTest, ::testing::ValuesIn(kQuadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A window that changes size while the video plays (full screen and back):
// the picture fits the new view at once, and the old one again after it.
TEST_F(PlayerTest, PictureFitsTheWindowAgainAfterAResize) {
    h.Backend().SetScreenSize(1080, 1920);
    Enter(MakeBook("Sizes", {"size1920x1080.mp4"}, false));
    Videos()->StartPlayingVideo(Media("size1920x1080.mp4"));
    ASSERT_TRUE(WaitUntilPlaying());
    const float o2 = 2.0f * OrthoCamera::Main()->orthographicSize;
    Node* quadNode = h.Find("VideoQuad");
    ASSERT_NE(quadNode, nullptr);
    const struct {
        int w;
        int h;
        float x; // times o2
        float y;
    } sizes[] = {{1920, 1080, 16.0f / 9.0f, 1.0f}, {1080, 1920, 0.5625f, 0.31640625f}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        h.Backend().SetScreenSize(size.w, size.h);
        h.Step();
        EXPECT_FLOAT_EQ(quadNode->transform.scale.x, size.x * o2);
        EXPECT_FLOAT_EQ(quadNode->transform.scale.y, size.y * o2);
    }
}

TEST_F(PlayerTest, ClosingWhilePreparingLeavesNoPlayerAndNoReadyNotification) {
    // The video streams from a server that holds its answer back, so the
    // player cannot be prepared before it is closed, however fast frames run.
    LoopbackContent content;
    ASSERT_TRUE(content.Started());
    ServeAppFiles(content);
    std::filesystem::copy_file(Media("long.mp4"), content.Root() / "long.mp4");
    content->SetFault("long.mp4", {.stall = std::chrono::seconds(60)});
    // Closed in the frame it was asked for, and a frame later with the
    // pipeline already working.
    for (const int framesBeforeClose : {0, 1}) {
        SCOPED_TRACE(framesBeforeClose);
        if (framesBeforeClose == 0) {
            Enter(MakeBook("Long", {"long.mp4"}, false));
        }
        h.Log().Clear();
        ASSERT_TRUE(CameraReading());
        Reader()->StopReadingFromCamera(); // as a valid code or the open detail panel does
        Videos()->StartPlayingVideo(content.Url("long.mp4"));
        EXPECT_FALSE(h.Find("QRPanel"));
        EXPECT_TRUE(VideoPanel() && VideoPanel()->ActiveSelf());
        EXPECT_FALSE(ResetNode()->ActiveSelf());
        Ref<VideoPlayer> player(Player());
        Ref<AudioSource> audio(Videos()->Audio());
        int prepared = 0;
        player->prepareCompleted.AddListener([&] { ++prepared; });
        h.Step(framesBeforeClose);
        ASSERT_FALSE(player->IsPrepared());

        Videos()->CloseVideo();
        EXPECT_TRUE(h.Log().Has(eLogLevel::Info, "Closing Video"));
        EXPECT_EQ(Player(), nullptr);
        EXPECT_EQ(Videos()->Audio(), nullptr);
        EXPECT_TRUE(h.Find("QRPanel"));
        EXPECT_FALSE(VideoPanel());
        EXPECT_TRUE(CameraReading());
        EXPECT_EQ(ProgressSlider(), nullptr); // inside the hidden panel
        RunFrames(1.5);
        EXPECT_FALSE(player);
        EXPECT_FALSE(audio);
        EXPECT_EQ(prepared, 0);
        EXPECT_FALSE(h.Log().Has(eLogLevel::Info, "Done Preparing Video"));
        EXPECT_EQ(h.Find("QRVideoManager")->GetComponent<VideoPlayer>(), nullptr);
        EXPECT_EQ(h.Find("QRVideoManager")->GetComponent<AudioSource>(), nullptr);
        EXPECT_TRUE(NoPipelinesWithin(5.0));
        EXPECT_TRUE(CameraReading());
    }
}

TEST_F(PlayerTest, ClosingWhilePlayingSilencesAndResetsTheControls) {
    Enter(MakeBook("Tones", {"tracks3.mp4"}, false));
    Reader()->StopReadingFromCamera();
    Videos()->StartPlayingVideo(Media("long.mp4"));
    ASSERT_TRUE(WaitUntilPlaying());
    ASSERT_TRUE(RunFor([&] { return ProgressSlider()->Value() > 0.0f && capture->Seconds() > 0.5; }, 10));
    Slider* slider = ProgressSlider();
    Animator* slideIn = SlideIn();

    h.Click(*CloseNode());
    EXPECT_EQ(Player(), nullptr);
    EXPECT_EQ(slider->Value(), 0.0f);
    EXPECT_FALSE(slideIn->GetBool("SlideIn"));
    EXPECT_TRUE(h.Find("QRPanel"));
    EXPECT_TRUE(CameraReading());
    ASSERT_TRUE(NoPipelinesWithin(5.0));
    const double heard = capture->Seconds();
    RunFrames(0.5);
    EXPECT_LT(capture->Seconds() - heard, 0.05);
    // The frame step has nothing to do without a player.
    h.Log().Clear();
    RunFrames(0.2);
    EXPECT_FALSE(h.Log().HasContaining(eLogLevel::Info, "Time not changing!"));

    // The next video gets a fresh player.
    Videos()->StartPlayingVideo(Media("tracks3.mp4"));
    ASSERT_TRUE(WaitUntilPlaying());
    EXPECT_TRUE(Player()->IsPlaying());
}

TEST_F(PlayerTest, UnplayableVideoOpensTheFullScreenFallbackWithTheSameAddress) {
    const std::filesystem::path broken = temp / "broken.mp4";
    std::ofstream(broken, std::ios::binary) << RandomBytes(50000, 7);
    for (const std::string& url : {broken.string(), ClosedPortUrl("missing.mp4")}) {
        SCOPED_TRACE(url);
        if (!Videos())
            Enter(MakeBook("Broken", {"broken.mp4"}, false));
        h.Log().Clear();
        Videos()->StartPlayingVideo(url);
        ASSERT_TRUE(RunFor([] { return FullScreenMoviePlayer::IsOpen(); }, 15));
        EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Warning, "[VideoPlayer] Play Movie Error: "));
        EXPECT_EQ(Videos()->VideoURL(), url);
        ASSERT_NE(FullScreenMoviePlayer::Player(), nullptr);
        EXPECT_EQ(FullScreenMoviePlayer::Player()->Url(), url);
        // The failed player and the video panel stay until the reader closes them.
        EXPECT_NE(Player(), nullptr);
        EXPECT_TRUE(VideoPanel() && VideoPanel()->ActiveSelf());
        EXPECT_FALSE(h.Log().Has(eLogLevel::Info, "Done Preparing Video"));
        FullScreenMoviePlayer::Close();
        h.Step();
        Videos()->CloseVideo();
        h.Step();
        EXPECT_TRUE(h.Find("QRPanel"));
        EXPECT_EQ(Player(), nullptr);
    }
}

TEST_F(PlayerTest, SecondVideoWhileOneIsOpenReplacesTheFirstPlayer) {
    Enter(MakeBook("Tones", {"tracks3.mp4", "tracks4.mp4"}, true));
    LocalizationManager::Instance()->SelectLanguage(1);
    Videos()->StartPlayingVideo(Media("tracks3.mp4"));
    ASSERT_TRUE(WaitUntilPlaying());
    Ref<VideoPlayer> first(Player());
    Ref<AudioSource> firstAudio(Videos()->Audio());
    int firstNotes = 0;
    first->prepareCompleted.AddListener([&] { ++firstNotes; });
    first->loopPointReached.AddListener([&] { ++firstNotes; });

    h.Log().Clear();
    Videos()->StartPlayingVideo(Media("tracks4.mp4"));
    // The first one was let go before the new one was made.
    EXPECT_FALSE(first->IsPrepared());
    EXPECT_NE(Player(), first.Get());
    EXPECT_NE(Videos()->Audio(), firstAudio.Get());
    h.Step();
    EXPECT_FALSE(first);
    EXPECT_FALSE(firstAudio);
    int players = 0, sources = 0;
    for (auto& c : h.Find("QRVideoManager")->Components()) {
        players += dynamic_cast<VideoPlayer*>(c.get()) != nullptr;
        sources += dynamic_cast<AudioSource*>(c.get()) != nullptr;
    }
    EXPECT_EQ(players, 1);
    EXPECT_EQ(sources, 1);

    ASSERT_TRUE(WaitUntilPlaying());
    EXPECT_EQ(Videos()->VideoURL(), Media("tracks4.mp4"));
    capture->Clear();
    ASSERT_TRUE(RunFor([&] { return capture->Seconds() > 0.8; }, 10));
    EXPECT_EQ(capture->DominantTone(kTrackTones, 0.5), std::optional<double>(440.0));
    EXPECT_EQ(firstNotes, 0);
    EXPECT_TRUE(RunFor([] { return VideoPlayer::LivePipelines() == 1; }, 5)) << "the first pipeline is kept";

    // One close ends it all.
    Videos()->CloseVideo();
    EXPECT_TRUE(NoPipelinesWithin(5.0));
}
