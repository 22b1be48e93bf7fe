/*
 * Checks how a textured quad in world space becomes a draw command in screen pixels. The fixture
 * builds a small screen with a camera, a quad and a canvas panel; tests change the nodes, call
 * Step to produce a frame and read the commands back from LastFrame through Quads. Position, scale
 * and orthographic size determine the rectangle, while rotation and mirroring travel as separate
 * fields. The last tests cover when no quad is drawn and which camera is the main one.
 */
#include "engine/render/QuadRenderer.h"
#include "engine/core/Node.h"
#include "engine/render/OrthoCamera.h"
#include "engine/testing/Harness.h"
#include "engine/ui/Image.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

namespace {

// A portrait 1080 x 1920 screen with a camera of orthographic size 5:
// 1920 / (2 * 5) = 192 pixels per world unit.
class QuadRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The builder fills in the pointers the tests use, so they are valid only once the screen
        // has been built. The canvas panel supplies a command that is not a quad, to compare the
        // drawing order against.
        h.AddScreen("World", [this] {
            Node& cam = h.Rt().CreateRoot("Main Camera");
            camera = &cam.AddComponent<OrthoCamera>();
            camera->orthographicSize = 5.0f;
            quadNode = &h.Rt().CreateRoot("Quad");
            quad = &quadNode->AddComponent<QuadRenderer>();
            // The texture's 64 x 36 size does not affect the rectangle, which comes from the
            // node's scale.
            quad->material.mainTexture = std::make_shared<Texture>(64, 36);
            Node& canvas = h.Rt().CreateRoot("Canvas");
            canvas.AddChild("Panel").AddComponent<Image>(Color{0, 0, 0, 1});
        });
        h.Load("World");
        h.Step();
    }

    // Returns copies, so a result stays usable after a later Step.
    std::vector<DrawCommand> Quads() {
        std::vector<DrawCommand> out;
        for (const auto& c : h.Rt().LastFrame().commands)
            if (c.kind == DrawCommand::eKind::Quad)
                out.push_back(c);
        return out;
    }

    Harness h;
    OrthoCamera* camera = nullptr;
    Node* quadNode = nullptr;
    QuadRenderer* quad = nullptr;
};

void ExpectRect(const Rect& r, float x, float y, float w, float hgt) {
    EXPECT_NEAR(r.x, x, 0.01f);
    EXPECT_NEAR(r.y, y, 0.01f);
    EXPECT_NEAR(r.w, w, 0.01f);
    EXPECT_NEAR(r.h, hgt, 0.01f);
}

} // namespace

TEST_F(QuadRendererTest, AQuadAsLargeAsTheViewFillsTheScreenBeneathTheCanvas) {
    // The view is 10 units high and 10 * 1080 / 1920 = 5.625 wide.
    quadNode->transform.scale = {5.625f, 10.0f, 1.0f};
    // Changes to the nodes are seen in LastFrame only after another step.
    h.Step();
    const auto& cmds = h.Rt().LastFrame().commands;
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.front().kind, DrawCommand::eKind::Quad) << "world quads are drawn before the canvas";
    ASSERT_EQ(Quads().size(), 1u);
    // Copied, because Quads() returns a temporary and a reference to its element would dangle.
    const DrawCommand q = Quads()[0];
    ExpectRect(q.rect, 0, 0, 1080, 1920);
    EXPECT_EQ(q.texture, quad->material.mainTexture);
    EXPECT_FALSE(q.flipX);
    EXPECT_FALSE(q.flipY);
    EXPECT_EQ(q.rotationDegrees, 0.0f);
}

TEST_F(QuadRendererTest, PlacesScalesTurnsAndMirrorsFromTheTransform) {
    struct Case {
        const char* what;
        Vec3 position;
        float rotation;
        Vec3 scale;
        Vec3 cameraPosition;
        float orthoSize;
        Rect rect;
        bool flipX, flipY;
    };
    // The centre is 540 + 192 * dx across and 960 - 192 * dy down, relative to the camera, and the
    // size is 192 * |scale|. Position (1, 2) puts the centre at 732, 576, so a unit quad starts at
    // 636, 480. A negative scale only sets the flip. The rectangle is the box before turning,
    // which is why the turned feed starts at x = 540 - 960 = -420. An orthographic size of 10
    // halves the factor to 96.
    const std::vector<Case> cases = {
        // A landscape feed scaled to the view height and turned a quarter
        // clockwise: a 1920 x 1080 box about the centre, turned on screen.
        {"turned feed",
         {0, 0, 0},
         -90.0f,
         {10.0f, 5.625f, 1},
         {},
         5.0f,
         {-420, 420, 1920, 1080},
         false,
         false},
        {"mirrored top to bottom",
         {0, 0, 0},
         0.0f,
         {2, -1, 1},
         {},
         5.0f,
         {540 - 192, 960 - 96, 384, 192},
         false,
         true},
        {"mirrored left to right",
         {0, 0, 0},
         0.0f,
         {-2, 1, 1},
         {},
         5.0f,
         {540 - 192, 960 - 96, 384, 192},
         true,
         false},
        {"moved right and up (y up)",
         {1, 2, 0},
         0.0f,
         {1, 1, 1},
         {},
         5.0f,
         {540 + 192 - 96, 960 - 384 - 96, 192, 192},
         false,
         false},
        {"camera moved",
         {1, 2, 0},
         0.0f,
         {1, 1, 1},
         {1, 2, 0},
         5.0f,
         {540 - 96, 960 - 96, 192, 192},
         false,
         false},
        {"larger orthographic size",
         {0, 0, 0},
         30.0f,
         {1, 1, 1},
         {},
         10.0f,
         {540 - 48, 960 - 48, 96, 96},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every input is set in each case, so nothing carries over from the one before.
        quadNode->transform.position = c.position;
        quadNode->transform.rotationDegrees = c.rotation;
        quadNode->transform.scale = c.scale;
        camera->GetNode().transform.position = c.cameraPosition;
        camera->orthographicSize = c.orthoSize;
        h.Step();
        ASSERT_EQ(Quads().size(), 1u);
        const DrawCommand q = Quads()[0];
        ExpectRect(q.rect, c.rect.x, c.rect.y, c.rect.w, c.rect.h);
        EXPECT_EQ(q.rotationDegrees, c.rotation) << "rotation passes through unchanged";
        EXPECT_EQ(q.flipX, c.flipX);
        EXPECT_EQ(q.flipY, c.flipY);
    }
}

TEST_F(QuadRendererTest, DrawsNothingWithoutTextureCameraOrWhileInactive) {
    quadNode->transform.scale = {1, 1, 1};
    h.Step();
    // Shows that the quad is drawn to begin with. Each condition below is undone before the next,
    // so an empty result has a single cause.
    ASSERT_EQ(Quads().size(), 1u);

    auto texture = quad->material.mainTexture;
    quad->material.mainTexture = nullptr;
    h.Step();
    EXPECT_TRUE(Quads().empty()) << "no texture";
    quad->material.mainTexture = texture;

    quadNode->SetActive(false);
    h.Step();
    EXPECT_TRUE(Quads().empty()) << "inactive node";
    quadNode->SetActive(true);

    quadNode->transform.scale = {0, 1, 1};
    h.Step();
    EXPECT_TRUE(Quads().empty()) << "zero width";
    quadNode->transform.scale = {1, 1, 1};

    camera->SetEnabled(false);
    h.Step();
    EXPECT_EQ(OrthoCamera::Main(), nullptr);
    EXPECT_TRUE(Quads().empty()) << "no main camera";
    camera->SetEnabled(true);
    h.Step();
    EXPECT_EQ(OrthoCamera::Main(), camera);
    EXPECT_EQ(Quads().size(), 1u);
}

TEST_F(QuadRendererTest, ADestroyedQuadIsNoLongerDrawn) {
    quadNode->transform.scale = {1, 1, 1};
    h.Step();
    ASSERT_EQ(Quads().size(), 1u);
    // quadNode and quad must not be used after this.
    quadNode->Destroy();
    h.Step(); // destroyed at the end of this frame
    h.Step();
    EXPECT_TRUE(Quads().empty());
}

TEST_F(QuadRendererTest, TheMainCameraIsTheEarliestActiveOne) {
    Node& second = h.Rt().CreateRoot("Second Camera");
    auto& other = second.AddComponent<OrthoCamera>();
    // A camera created later does not take over. The first one becomes main again once
    // reactivated, so the order of activation does not count, and Main answers without a Step in
    // between.
    EXPECT_EQ(OrthoCamera::Main(), camera);
    camera->GetNode().SetActive(false);
    EXPECT_EQ(OrthoCamera::Main(), &other);
    camera->GetNode().SetActive(true);
    EXPECT_EQ(OrthoCamera::Main(), camera);
}
