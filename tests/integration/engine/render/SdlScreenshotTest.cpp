#include "engine/testing/TempFolder.h"
#include "support/SdlTestWindow.h"

#include <spng.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace engine;
using namespace engine::test;

namespace {

// Decodes a PNG file to RGBA8; empty on failure.
Texture ReadPng(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Texture out;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, bytes.data(), bytes.size());
    spng_ihdr ihdr{};
    std::size_t size = 0;
    if (spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
        std::vector<std::uint8_t> rgba(size);
        if (spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, 0) == 0)
            out.SetPixels(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), std::move(rgba));
    }
    spng_ctx_free(ctx);
    return out;
}

DrawList Scene() {
    DrawList list;
    DrawCommand c;
    c.kind = DrawCommand::eKind::FillRect;
    c.rect = {20, 30, 40, 50};
    c.color = Color::Rgb(250, 10, 120);
    list.commands.push_back(c);
    return list;
}

} // namespace

TEST_F(SdlWindowTest, SaveScreenshotWritesTheLastFrameAsPng) {
    engine::TempFolder dir("bc-sdl");
    DrawList list = Scene();
    Show(list);
    const auto path = dir.Path() / "shot.png";
    ASSERT_TRUE(backend->SaveScreenshot(path.string()));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
    const Texture png = ReadPng(path);
    ASSERT_EQ(png.Width(), kWidth);
    ASSERT_EQ(png.Height(), kHeight);
    EXPECT_EQ(PixelAt(png, 25, 35), (Rgba{250, 10, 120, 255}));
    EXPECT_EQ(PixelAt(png, 5, 5), kBackground);

    EXPECT_FALSE(backend->SaveScreenshot((dir.Path() / "missing" / "shot.png").string()))
        << "a folder that does not exist is a failure, not a crash";
}

class SdlSignalScreenshotTest : public SdlWindowTest {
  protected:
    void SetUp() override {
        setenv("BC_SCREENSHOT_DIR", (dir.Path() / "shots").c_str(), 1);
        SdlWindowTest::SetUp();
    }
    void TearDown() override {
        backend.reset();
        unsetenv("BC_SCREENSHOT_DIR");
    }
    engine::TempFolder dir{"bc-sdl"};
};

TEST_F(SdlSignalScreenshotTest, Sigusr1SavesTheNextFrame) {
    DrawList list = Scene();
    Show(list);
    testing::internal::CaptureStdout();
    ASSERT_EQ(std::raise(SIGUSR1), 0);
    Show(list); // the frame that answers
    const std::uint64_t answered = backend->PresentCount();
    Show(list); // and no further ones
    const std::string out = testing::internal::GetCapturedStdout();

    const auto expected = dir.Path() / "shots" / ("frame-" + std::to_string(answered) + ".png");
    EXPECT_EQ(out, "screenshot " + expected.string() + "\n");
    const Texture png = ReadPng(expected);
    ASSERT_EQ(png.Width(), kWidth);
    EXPECT_EQ(PixelAt(png, 25, 35), (Rgba{250, 10, 120, 255}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "shots"),
                            std::filesystem::directory_iterator{}),
              1);
}
