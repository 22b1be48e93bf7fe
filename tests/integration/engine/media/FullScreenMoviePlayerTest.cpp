// The full-screen movie player: an overlay above the screen's own canvas,
// with the picture fitted, its controls, and closing.

#include "VideoTestSupport.h"

#include "engine/core/Runtime.h"
#include "engine/media/FullScreenMoviePlayer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using namespace engine;
using namespace videotest;

// Puts a clickable button beneath the movie overlay and counts its clicks, so tests can tell
// whether a press was kept by the overlay or fell through. The player is reached through static
// calls and so is shared between tests, which is why set-up and tear-down both clean up around it.
class FullScreenMoviePlayerTest : public VideoTest {
  protected:
    void SetUp() override {
        // Waits for pipelines left by earlier tests to go; the replacement test counts on its own
        // being the only ones.
        ASSERT_TRUE(NoPipelinesWithin(10.0));
        // A screen whose own canvas is covered by a button.
        h.AddScreen("Screen", [this] {
            root = &h.Rt().CreateRoot("Players");
            Node& canvas = h.Rt().CreateRoot("Canvas");
            Node& under = canvas.AddChild("Under");
            under.AddComponent<Image>(Color{0.5f, 0.5f, 0.5f, 1});
            under.AddComponent<Button>().onClick.AddListener([this] { ++underClicks; });
        });
        h.Load("Screen");
    }
    // Also runs after a failed ASSERT, when a movie may still be open, and after tests that have
    // closed it already.
    void TearDown() override { FullScreenMoviePlayer::Close(); }

    bool OpenAndPlay(const std::string& url, eFullScreenMovieControlMode mode) {
        // Waiting for the time to pass 0.1 shows that the movie really runs, not just that it was
        // opened. The early return keeps the condition from being run on a null player.
        FullScreenMoviePlayer::Play(url, mode);
        if (!FullScreenMoviePlayer::IsOpen() || !FullScreenMoviePlayer::Player())
            return false;
        return RunFor([] { return FullScreenMoviePlayer::Player()->Time() > 0.1; }, 10);
    }
    bool Shown(const char* name) const {
        // A control may exist but be hidden, so finding the node is not enough.
        Node* n = h.Find(name);
        return n && n->ActiveInHierarchy();
    }

    int underClicks = 0;
};

TEST_F(FullScreenMoviePlayerTest, OpensAboveTheScreenWithThePictureFitted) {
    ASSERT_TRUE(OpenAndPlay(Media("tracks3.mp4"), eFullScreenMovieControlMode::Full));
    EXPECT_TRUE(FullScreenMoviePlayer::Player()->IsPlaying());
    // Its own canvas, after the screen's.
    const auto& roots = h.Rt().Roots();
    // The screen's own root is called Canvas too, so the name alone proves little; the overlay
    // child is what identifies the last root.
    EXPECT_EQ(roots.back()->Name(), "Canvas");
    EXPECT_NE(roots.back()->FindChild(FullScreenMoviePlayer::kOverlayName), nullptr);
    for (const char* name : {FullScreenMoviePlayer::kPlayPauseName, FullScreenMoviePlayer::kSeekBarName,
                             FullScreenMoviePlayer::kTimeName, FullScreenMoviePlayer::kCloseName})
        EXPECT_TRUE(Shown(name)) << name;
    EXPECT_FALSE(Shown(FullScreenMoviePlayer::kMessageName));

    // Drawn: the screen's button, then black over the whole window, then the
    // 4:3 picture fitted inside the 1080 x 1920 window, centred.
    const auto& cmds = h.Rt().LastFrame().commands;
    // The command count stands for "not found". The first matching black rectangle and the last
    // use of the movie texture are kept, and their indices give the drawing order.
    std::size_t black = cmds.size(), picture = cmds.size();
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        const DrawCommand& c = cmds[i];
        if (black == cmds.size() && c.kind == DrawCommand::eKind::FillRect && c.color == Color{0, 0, 0, 1} &&
            c.rect == Rect{0, 0, 1080, 1920})
            black = i;
        if (c.kind == DrawCommand::eKind::Texture && c.texture == FullScreenMoviePlayer::Player()->Texture())
            picture = i;
    }
    ASSERT_LT(black, cmds.size());
    ASSERT_LT(picture, cmds.size());
    EXPECT_GT(picture, black);
    const Rect r = cmds[picture].rect;
    // Full width gives 1080 * 3 / 4 = 810 pixels of height, leaving 555 above and below.
    EXPECT_NEAR(r.w, 1080.0f, 0.5f);
    EXPECT_NEAR(r.h, 810.0f, 0.5f);
    EXPECT_NEAR(r.y, (1920.0f - 810.0f) / 2, 0.5f);

    // Presses go to the overlay, not to what is beneath it.
    h.ClickAt({540, 960});
    EXPECT_EQ(underClicks, 0);
}

TEST_F(FullScreenMoviePlayerTest, ControlsPauseSeekAndClose) {
    ASSERT_TRUE(OpenAndPlay(Media("tracks3.mp4"), eFullScreenMovieControlMode::Full));
    VideoPlayer* player = FullScreenMoviePlayer::Player();

    h.Click(*h.Find(FullScreenMoviePlayer::kPlayPauseName));
    EXPECT_FALSE(player->IsPlaying());
    h.Click(*h.Find(FullScreenMoviePlayer::kPlayPauseName));
    EXPECT_TRUE(player->IsPlaying());

    // A press in the middle of the seek bar seeks to the middle.
    player->Pause();
    Node& bar = *h.Find(FullScreenMoviePlayer::kSeekBarName);
    h.Click(bar);
    EXPECT_NEAR(player->Time(), 1.5, 0.1);
    RunFrames(0.3);
    EXPECT_NEAR(player->Time(), 1.5, 0.1);
    auto* time = h.Find(FullScreenMoviePlayer::kTimeName)->GetComponent<Text>();
    // The position of 1.5 seconds is shown as 0:01, so the label cuts off fractions instead of
    // rounding up.
    EXPECT_EQ(time->GetText(), "0:01 / 0:03");

    h.Click(*h.Find(FullScreenMoviePlayer::kCloseName));
    EXPECT_FALSE(FullScreenMoviePlayer::IsOpen());
    EXPECT_EQ(FullScreenMoviePlayer::Player(), nullptr);
    EXPECT_EQ(h.Find(FullScreenMoviePlayer::kOverlayName), nullptr);
    EXPECT_TRUE(NoPipelinesWithin(5.0));
    // The screen beneath works again.
    h.Click(*h.Find("Under"));
    // Exactly one click: the earlier presses on the overlay's controls must not have been counted
    // here.
    EXPECT_EQ(underClicks, 1);
}

TEST_F(FullScreenMoviePlayerTest, ClosesAtTheEndOfTheVideo) {
    ASSERT_TRUE(OpenAndPlay(Media("tracks3.mp4"), eFullScreenMovieControlMode::Minimal));
    EXPECT_TRUE(Shown(FullScreenMoviePlayer::kSeekBarName));
    EXPECT_TRUE(Shown(FullScreenMoviePlayer::kCloseName));
    EXPECT_FALSE(Shown(FullScreenMoviePlayer::kPlayPauseName));
    // Jumps close to the end of the three-second video, so only about 0.3 seconds have to play
    // before it closes by itself.
    FullScreenMoviePlayer::Player()->SetTime(2.7);
    ASSERT_TRUE(RunFor([] { return !FullScreenMoviePlayer::IsOpen(); }, 10));
    h.Step();
    EXPECT_EQ(h.Find(FullScreenMoviePlayer::kOverlayName), nullptr);
}

TEST_F(FullScreenMoviePlayerTest, ModesWithoutControlsCloseOnTapOrBackKey) {
    ASSERT_TRUE(OpenAndPlay(Media("tracks3.mp4"), eFullScreenMovieControlMode::CancelOnInput));
    EXPECT_FALSE(Shown(FullScreenMoviePlayer::kCloseName));
    EXPECT_FALSE(Shown(FullScreenMoviePlayer::kSeekBarName));
    // The tap that closes the movie must be used up by it; the button lying beneath must not see
    // the same press.
    h.ClickAt({540, 960});
    EXPECT_FALSE(FullScreenMoviePlayer::IsOpen());
    EXPECT_EQ(underClicks, 0);

    ASSERT_TRUE(OpenAndPlay(Media("tracks3.mp4"), eFullScreenMovieControlMode::Hidden));
    // Hidden mode ignores taps, unlike CancelOnInput, and leaves only the back key, sent here as
    // Escape.
    h.ClickAt({540, 960});
    EXPECT_TRUE(FullScreenMoviePlayer::IsOpen());
    h.KeyPress(eKey::Escape);
    EXPECT_FALSE(FullScreenMoviePlayer::IsOpen());
    EXPECT_TRUE(NoPipelinesWithin(5.0));
}

TEST_F(FullScreenMoviePlayerTest, UnplayableVideoShowsWhyAndCanBeClosed) {
    // Calls Play directly because OpenAndPlay waits for the time to advance, which a missing file
    // cannot do.
    FullScreenMoviePlayer::Play((h.DataFolder() / "missing.mp4").string(),
                                eFullScreenMovieControlMode::Hidden);
    ASSERT_TRUE(RunFor([this] { return Shown(FullScreenMoviePlayer::kMessageName); }, 10));
    EXPECT_FALSE(h.Find(FullScreenMoviePlayer::kMessageName)->GetComponent<Text>()->GetText().empty());
    EXPECT_TRUE(h.Log().HasContaining(eLogLevel::Warning, "missing.mp4"));
    EXPECT_TRUE(FullScreenMoviePlayer::IsOpen());
    // Hidden mode was asked for, yet a failure brings up the close button, so the user has a
    // visible way out.
    ASSERT_TRUE(Shown(FullScreenMoviePlayer::kCloseName));
    h.Click(*h.Find(FullScreenMoviePlayer::kCloseName));
    EXPECT_FALSE(FullScreenMoviePlayer::IsOpen());
}

TEST_F(FullScreenMoviePlayerTest, PlayingAnotherReplacesTheOpenOne) {
    ASSERT_TRUE(OpenAndPlay(Media("tracks3.mp4"), eFullScreenMovieControlMode::Full));
    ASSERT_TRUE(OpenAndPlay(Media("tracks4.mp4"), eFullScreenMovieControlMode::Full));
    // The track count tells the two files apart and shows that the second one is now loaded.
    EXPECT_EQ(FullScreenMoviePlayer::Player()->AudioTrackCount(), 4);
    int overlays = 0;
    // Every root is counted, because a lookup by name could stop at the first overlay and miss one
    // left behind.
    for (auto& r : h.Rt().Roots())
        overlays += r->FindChild(FullScreenMoviePlayer::kOverlayName) != nullptr;
    EXPECT_EQ(overlays, 1);
    // The replaced movie's pipeline is let go.
    EXPECT_TRUE(RunFor([] { return VideoPlayer::LivePipelines() == 1; }, 5));
}
