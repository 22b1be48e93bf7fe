#include "support/SdlTestWindow.h"

#include "engine/render/sdl/SdlTextureCache.h"

#include <SDL.h>

using namespace engine;
using namespace engine::test;

namespace {

// A texture of `w` x `h` pixels, each given row by row.
TexturePtr MakeTexture(int w, int h, std::initializer_list<Rgba> pixels) {
    std::vector<std::uint8_t> rgba;
    for (const Rgba& p : pixels)
        rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
    auto t = std::make_shared<Texture>();
    t->SetPixels(w, h, std::move(rgba));
    t->filterMode = eFilterMode::Point;
    return t;
}

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

} // namespace

TEST_F(SdlWindowTest, FillRectsDrawInOrderAndBlendByAlpha) {
    DrawList list;
    list.commands.push_back(Fill({10, 10, 50, 40}, Color::Rgb(200, 100, 50)));
    list.commands.push_back(Fill({40, 30, 50, 40}, Color::Rgb(0, 0, 255)));            // over the first
    list.commands.push_back(Fill({100, 100, 20, 20}, Color::Rgb(255, 255, 255, 128))); // half white
    const Texture frame = Show(list);

    EXPECT_EQ(PixelAt(frame, 20, 20), (Rgba{200, 100, 50, 255}));
    EXPECT_EQ(PixelAt(frame, 45, 35), kBlue) << "a later command draws on top";
    EXPECT_EQ(PixelAt(frame, 9, 9), kBackground);
    EXPECT_EQ(PixelAt(frame, 60, 20), kBackground) << "right edge is exclusive";
    const Rgba half = PixelAt(frame, 110, 110);
    EXPECT_NEAR(half.r, (16 + 255) / 2, 2);
    EXPECT_NEAR(half.g, (32 + 255) / 2, 2);
    EXPECT_NEAR(half.b, (48 + 255) / 2, 2);
}

TEST_F(SdlWindowTest, RoundRectLeavesItsCornersOut) {
    DrawList list;
    DrawCommand c = Fill({20, 20, 100, 60}, Color::Rgb(255, 255, 255));
    c.kind = DrawCommand::eKind::RoundRect;
    c.radius = 20;
    list.commands.push_back(c);
    const Texture frame = Show(list);

    EXPECT_EQ(PixelAt(frame, 70, 50), kWhite) << "centre";
    EXPECT_EQ(PixelAt(frame, 21, 50), kWhite) << "middle of the left edge";
    EXPECT_EQ(PixelAt(frame, 70, 21), kWhite) << "middle of the top edge";
    for (auto [x, y] : {std::pair{21, 21}, {118, 21}, {21, 78}, {118, 78}})
        EXPECT_EQ(PixelAt(frame, x, y), kBackground) << "corner " << x << "," << y;
    EXPECT_EQ(PixelAt(frame, 70, 82), kBackground) << "below the rectangle";
}

TEST_F(SdlWindowTest, TextureIsScaledIntoItsRectAndTinted) {
    const TexturePtr t = MakeTexture(2, 2, {kRed, kGreen, kBlue, kWhite});
    DrawList list;
    list.commands.push_back(Picture(DrawCommand::eKind::Texture, {0, 0, 100, 100}, t));
    DrawCommand tinted = Picture(DrawCommand::eKind::Texture, {100, 200, 100, 100}, t);
    tinted.color = Color::Rgb(255, 0, 0);
    list.commands.push_back(tinted);
    const Texture frame = Show(list);

    EXPECT_EQ(PixelAt(frame, 25, 25), kRed);
    EXPECT_EQ(PixelAt(frame, 75, 25), kGreen);
    EXPECT_EQ(PixelAt(frame, 25, 75), kBlue);
    EXPECT_EQ(PixelAt(frame, 75, 75), kWhite);
    EXPECT_EQ(PixelAt(frame, 101, 50), kBackground);
    EXPECT_EQ(PixelAt(frame, 175, 275), kRed) << "white tinted red";
    EXPECT_EQ(PixelAt(frame, 125, 275), (Rgba{0, 0, 0, 255})) << "blue tinted red";
}

TEST_F(SdlWindowTest, TextureIsUploadedAgainOnlyWhenItChanges) {
    auto t = MakeTexture(1, 1, {kRed});
    DrawList list;
    list.commands.push_back(Picture(DrawCommand::eKind::Texture, {0, 0, 50, 50}, t));
    EXPECT_EQ(PixelAt(Show(list), 10, 10), kRed);
    const auto uploads = backend->Textures().Uploads();
    Show(list);
    EXPECT_EQ(backend->Textures().Uploads(), uploads) << "unchanged texture, no upload";

    t->MutablePixels() = {0, 0, 255, 255};
    EXPECT_EQ(PixelAt(Show(list), 10, 10), kBlue) << "changed pixels show";
    EXPECT_EQ(backend->Textures().Uploads(), uploads + 1);

    t->SetPixels(2, 1, {0, 255, 0, 255, 255, 255, 255, 255});
    const Texture resized = Show(list);
    EXPECT_EQ(PixelAt(resized, 10, 10), kGreen) << "a new size shows";
    EXPECT_EQ(PixelAt(resized, 40, 10), kWhite);

    EXPECT_EQ(backend->Textures().Count(), 1u);
    list.commands.clear();
    t.reset();
    Show(list);
    EXPECT_EQ(backend->Textures().Count(), 0u) << "the upload of a texture that is gone is dropped";
}

TEST_F(SdlWindowTest, FilterModeChoosesNearestOrLinear) {
    auto t = MakeTexture(2, 1, {Rgba{0, 0, 0, 255}, kWhite});
    DrawList list;
    list.commands.push_back(Picture(DrawCommand::eKind::Texture, {0, 0, 200, 10}, t));
    const Rgba nearest = PixelAt(Show(list), 90, 5);
    EXPECT_EQ(nearest, (Rgba{0, 0, 0, 255}));
    t->filterMode = eFilterMode::Bilinear;
    const Rgba linear = PixelAt(Show(list), 90, 5);
    EXPECT_GT(linear.r, 60) << "blended towards the white texel";
    EXPECT_LT(linear.r, 200);
}

TEST_F(SdlWindowTest, QuadTurnsCounterclockwiseAndMirrors) {
    // Left half red, right half blue; the quad is a 100 x 50 box centred at (100, 150).
    const TexturePtr t = MakeTexture(2, 1, {kRed, kBlue});
    struct Case {
        float degrees;
        bool flipX;
        bool flipY;
        std::pair<int, int> redAt;
        std::pair<int, int> blueAt;
    };
    const Case cases[] = {
        {0, false, false, {70, 150}, {130, 150}},    {0, true, false, {130, 150}, {70, 150}},
        {90, false, false, {100, 180}, {100, 120}},  // the left end turns down
        {-90, false, false, {100, 120}, {100, 180}}, // and with a negative angle, up
        {90, true, false, {100, 120}, {100, 180}},   // mirrored first, then turned
        {0, false, true, {70, 150}, {130, 150}},     // vertical mirror of a one-row image
    };
    for (const Case& c : cases) {
        DrawList list;
        DrawCommand q = Picture(DrawCommand::eKind::Quad, {50, 125, 100, 50}, t);
        q.rotationDegrees = c.degrees;
        q.flipX = c.flipX;
        q.flipY = c.flipY;
        list.commands.push_back(q);
        const Texture frame = Show(list);
        SCOPED_TRACE(testing::Message()
                     << "degrees " << c.degrees << " flipX " << c.flipX << " flipY " << c.flipY);
        EXPECT_EQ(PixelAt(frame, c.redAt.first, c.redAt.second), kRed);
        EXPECT_EQ(PixelAt(frame, c.blueAt.first, c.blueAt.second), kBlue);
    }
}

TEST_F(SdlWindowTest, ClippedCommandsDrawOnlyInsideTheirClip) {
    DrawList list;
    DrawCommand fill = Fill({0, 0, 200, 300}, Color::Rgb(255, 255, 255));
    fill.clipped = true;
    fill.clip = {50, 60, 40, 30};
    list.commands.push_back(fill);
    DrawCommand image = Picture(DrawCommand::eKind::Texture, {0, 150, 200, 150}, MakeTexture(1, 1, {kRed}));
    image.clipped = true;
    image.clip = {10, 200, 20, 20};
    list.commands.push_back(image);
    DrawCommand empty = Fill({0, 0, 200, 300}, Color::Rgb(0, 255, 0));
    empty.clipped = true;
    empty.clip = {100, 100, 0, 0}; // nothing may show
    list.commands.push_back(empty);
    list.commands.push_back(Fill({150, 10, 10, 10}, Color::Rgb(0, 0, 255))); // unclipped again
    const Texture frame = Show(list);

    EXPECT_EQ(PixelAt(frame, 50, 60), kWhite);
    EXPECT_EQ(PixelAt(frame, 89, 89), kWhite);
    EXPECT_EQ(PixelAt(frame, 49, 70), kBackground);
    EXPECT_EQ(PixelAt(frame, 90, 70), kBackground);
    EXPECT_EQ(PixelAt(frame, 70, 59), kBackground);
    EXPECT_EQ(PixelAt(frame, 70, 90), kBackground);
    EXPECT_EQ(PixelAt(frame, 15, 205), kRed);
    EXPECT_EQ(PixelAt(frame, 35, 205), kBackground);
    EXPECT_EQ(PixelAt(frame, 100, 100), kBackground) << "an empty clip shows nothing";
    EXPECT_EQ(PixelAt(frame, 155, 15), kBlue) << "the clip ends with the clipped commands";
    EXPECT_EQ(InkIn(frame, kBackground).count, 40 * 30 + 20 * 20 + 10 * 10);
}

TEST_F(SdlWindowTest, ScreenSizeFollowsTheWindow) {
    SDL_SetWindowSize(backend->Window(), 240, 360);
    InputFeed feed;
    ASSERT_TRUE(backend->PollEvents(feed));
    EXPECT_EQ(backend->ScreenWidth(), 240);
    EXPECT_EQ(backend->ScreenHeight(), 360);
    DrawList list;
    list.commands.push_back(Fill({230, 350, 10, 10}, Color::Rgb(255, 255, 255)));
    list.width = 240;
    list.height = 360;
    backend->Present(list);
    const Texture frame = backend->ReadFrame();
    ASSERT_EQ(frame.Width(), 240);
    ASSERT_EQ(frame.Height(), 360);
    EXPECT_EQ(PixelAt(frame, 235, 355), kWhite);
}
