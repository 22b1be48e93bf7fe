// The frame loop's log lines that end-to-end tests wait for: "Screen loaded:
// NAME" once per load, and "Frame drawn: NAME" for the first frame shown
// after a load, after input, or after the screen stood still for
// Runtime::kStillSeconds; frames shown in a run are not each announced.

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Image.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

class FrameLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Two screens that look different, or the second would not be shown.
        for (const float green : {0.4f, 0.9f})
            h.AddScreen(green < 0.5f ? "First" : "Second", [this, green] {
                Node& canvas = h.Rt().CreateRoot("Canvas");
                Node& box = canvas.AddChild("Box");
                box.rect = RectTransform::Box({0, 0}, {0, 0}, {100, 100}, {300, 200});
                image = &box.AddComponent<Image>(Color{0.2f, green, 0.6f, 1.0f});
            });
    }
    std::size_t Drawn(const char* screen) {
        return h.Log().Count(eLogLevel::Info, std::string("Frame drawn: ") + screen);
    }
    // A change the next frame shows.
    void Change() { image->color.r = image->color.r > 0.5f ? 0.2f : 0.8f; }
    // Frames of the fixed 1/60 s step that make `seconds` of frame clock.
    static int FramesFor(double seconds) { return static_cast<int>(std::ceil(seconds * 60.0)); }

    Harness h;
    Ref<Image> image;
};

} // namespace

TEST_F(FrameLogTest, ALoadIsLoggedAndItsFirstShownFrameAnnounced) {
    h.Load("First");
    EXPECT_EQ(h.Log().Count(eLogLevel::Info, "Screen loaded: First"), 1u);
    h.Step();
    EXPECT_EQ(Drawn("First"), 1u);
    h.Step(3); // nothing changes: nothing is shown, nothing logged
    EXPECT_EQ(Drawn("First"), 1u);

    h.Rt().LoadScreen("Second");
    h.Step(); // the load happens at the end of this frame
    EXPECT_EQ(h.Log().Count(eLogLevel::Info, "Screen loaded: Second"), 1u);
    EXPECT_EQ(Drawn("Second"), 0u);
    h.Step();
    EXPECT_EQ(Drawn("Second"), 1u);
    EXPECT_EQ(Drawn("First"), 1u);
}

TEST_F(FrameLogTest, AChangeIsAnnouncedOnlyAfterTheScreenStoodStill) {
    h.Load("First");
    h.Step();
    ASSERT_EQ(Drawn("First"), 1u);
    // A run of changes, one every frame (a glide, a video): not each announced.
    for (int i = 0; i < 30; ++i) {
        Change();
        h.Step();
        ASSERT_TRUE(h.Rt().LastFrameDrew());
    }
    EXPECT_EQ(Drawn("First"), 1u);
    // Still for less than kStillSeconds, then a change: still the same run.
    h.Step(FramesFor(Runtime::kStillSeconds) - 2);
    Change();
    h.Step();
    EXPECT_EQ(Drawn("First"), 1u);
    // Still for kStillSeconds, then a change: announced.
    h.Step(FramesFor(Runtime::kStillSeconds) + 1);
    Change();
    h.Step();
    EXPECT_EQ(Drawn("First"), 2u);
}

TEST_F(FrameLogTest, TheFirstFrameShownAfterInputIsAnnounced) {
    h.Load("First");
    h.Step();
    ASSERT_EQ(Drawn("First"), 1u);
    Change();
    h.Step();
    ASSERT_EQ(Drawn("First"), 1u); // right after the last: part of its run
    // Input arrives in a frame that changes nothing; the next change shown is announced.
    h.MouseMove({500, 500});
    h.Step();
    EXPECT_EQ(Drawn("First"), 1u);
    Change();
    h.Step();
    EXPECT_EQ(Drawn("First"), 2u);
}
