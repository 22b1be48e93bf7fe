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

namespace {

// `colors` (one per 8 x 8 block, blocks row by row, `w` x `h` pixels) as an
// I420 texture, limited range BT.601, as a decoder gives a video's frame.
TexturePtr I420Blocks(int w, int h, const std::vector<Rgba>& colors) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<std::uint8_t> planes(Texture::I420Bytes(w, h));
    const int blocksPerRow = (w + 7) / 8;
    auto colorAt = [&](int x, int y) {
        return colors[static_cast<std::size_t>(y / 8 * blocksPerRow + x / 8)];
    };
    auto luma = [](Rgba c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            planes[static_cast<std::size_t>(y * w + x)] =
                static_cast<std::uint8_t>(16 + 219 * luma(colorAt(x, y)) / 255 + 0.5);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const Rgba c = colorAt(2 * x, 2 * y);
            const double l = luma(c);
            const double u = 128 + 224 * (c.b - l) / (2 * (1 - 0.114)) / 255;
            const double v = 128 + 224 * (c.r - l) / (2 * (1 - 0.299)) / 255;
            planes[static_cast<std::size_t>(w * h + y * cw + x)] = static_cast<std::uint8_t>(u + 0.5);
            planes[static_cast<std::size_t>(w * h + cw * ch + y * cw + x)] =
                static_cast<std::uint8_t>(v + 0.5);
        }
    auto t = std::make_shared<Texture>();
    t->SetI420(w, h, std::move(planes));
    t->filterMode = eFilterMode::Point;
    return t;
}

bool Near(Rgba a, Rgba b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

} // namespace

// A video's frame goes up as its I420 planes and shows in its colours, on
// the software renderer and on the accelerated one (where the machine has
// it), the same colours as the texture's own RGBA conversion; a texture that
// changes between the formats shows each.
TEST(SdlYuvTextureTest, AnI420FrameShowsItsColoursOnEveryRenderer) {
    const std::vector<Rgba> colors = {kRed, kGreen, kBlue, kWhite, {40, 40, 40, 255}, {200, 120, 30, 255}};
    for (eRendererKind kind : {eRendererKind::Software, eRendererKind::Accelerated}) {
        SCOPED_TRACE(kind == eRendererKind::Software ? "software" : "accelerated");
        auto backend = OpenOffscreenWindow({.width = 120, .height = 80, .renderer = kind});
        ASSERT_TRUE(backend);
        auto t = I420Blocks(24, 16, colors); // 3 x 2 blocks
        const std::vector<std::uint8_t> converted = t->RgbaPixels();
        DrawList list;
        list.width = 120;
        list.height = 80;
        list.commands.push_back(Picture(DrawCommand::eKind::Quad, {0, 0, 120, 80}, t));
        backend->Present(list);
        const Texture frame = backend->ReadFrame();
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 3; ++bx) {
                const Rgba want = colors[static_cast<std::size_t>(by * 3 + bx)];
                const std::size_t texel = (static_cast<std::size_t>(by * 8 + 4) * 24 + bx * 8 + 4) * 4;
                const Rgba own{converted[texel], converted[texel + 1], converted[texel + 2],
                               converted[texel + 3]};
                EXPECT_TRUE(Near(own, want)) << "block " << bx << "," << by << ": " << own;
                const Rgba shown = PixelAt(frame, bx * 40 + 20, by * 40 + 20);
                EXPECT_TRUE(Near(shown, want)) << "block " << bx << "," << by << ": " << shown;
            }
        const auto uploads = backend->Textures().Uploads();
        backend->Present(list);
        EXPECT_EQ(backend->Textures().Uploads(), uploads) << "an unchanged frame is not uploaded again";

        t->SetPixels(1, 1, {0, 0, 255, 255});
        backend->Present(list);
        EXPECT_EQ(PixelAt(backend->ReadFrame(), 60, 40), kBlue) << "RGBA again on the same texture";
    }
}

// The automatic choice: SDL's software renderer where OpenGL would itself
// rasterise on the CPU, OpenGL where it runs on a graphics card; and what it
// chose draws.
TEST(SdlRendererChoiceTest, AutoDrawsInSoftwareWhereOpenGlRunsOnTheCpu) {
    std::string gl;
    {
        auto accelerated =
            OpenOffscreenWindow({.width = 60, .height = 40, .renderer = eRendererKind::Accelerated});
        ASSERT_TRUE(accelerated);
        gl = accelerated->OpenGlRenderer();
    }
    const bool cpuGl = gl.find("llvmpipe") != std::string::npos || gl.find("softpipe") != std::string::npos ||
                       gl.find("swrast") != std::string::npos;
    struct Case {
        const char* what;
        const char* forceSoftware; // LIBGL_ALWAYS_SOFTWARE, or null for unset
        bool software;
    };
    const Case cases[] = {
        {"as the machine's OpenGL is", nullptr, gl.empty() || cpuGl},
        {"OpenGL told to draw in software", "1", true},
        {"the variable set to 0", "0", gl.empty() || cpuGl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " (OpenGL renderer: " + (gl.empty() ? "none" : gl) + ")");
        if (c.forceSoftware)
            setenv("LIBGL_ALWAYS_SOFTWARE", c.forceSoftware, 1);
        auto backend = OpenOffscreenWindow(
            {.width = 60, .height = 40, .renderer = eRendererKind::Auto, .clearColor = kBackgroundColor});
        unsetenv("LIBGL_ALWAYS_SOFTWARE");
        ASSERT_TRUE(backend);
        EXPECT_EQ(backend->RendererName() == "software", c.software)
            << "renderer " << backend->RendererName();
        DrawList list;
        list.width = 60;
        list.height = 40;
        list.commands.push_back(Fill({10, 10, 20, 20}, Color::Rgb(250, 10, 120)));
        backend->Present(list);
        const Texture frame = backend->ReadFrame();
        EXPECT_EQ(PixelAt(frame, 20, 20), (Rgba{250, 10, 120, 255}));
        EXPECT_EQ(PixelAt(frame, 45, 30), kBackground);
    }
}
