#pragma once
// Hidden SDL windows on the offscreen video driver, so pixel read-back
// works with and without a display: OpenOffscreenWindow for any options,
// SdlWindowTest for a small software-rendered window per test.

#include "engine/render/Texture.h"
#include "engine/render/sdl/SdlBackend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace engine::test {

struct Rgba {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
}

inline Rgba PixelAt(const Texture& frame, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.Width()) + x) * 4;
    const auto& p = frame.Pixels();
    return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

// Pixels that differ from `background`, and their bounding box.
struct Ink {
    int count = 0;
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};

inline Ink InkIn(const Texture& frame, Rgba background) {
    Ink ink;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x)
            if (!(PixelAt(frame, x, y) == background)) {
                ++ink.count;
                ink.minX = std::min(ink.minX, x);
                ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y);
                ink.maxY = std::max(ink.maxY, y);
            }
    return ink;
}

// Draw commands as the tests write frames by hand.
// A filled box, with round corners of `radius` when it is above zero.
inline DrawCommand Fill(Rect r, Color c, float radius = 0) {
    DrawCommand cmd;
    cmd.kind = radius > 0 ? DrawCommand::eKind::RoundRect : DrawCommand::eKind::FillRect;
    cmd.rect = r;
    cmd.color = c;
    cmd.radius = radius;
    return cmd;
}

// `t` drawn into `r` as a command of `kind` (a texture, or a camera or video
// quad), turned by `degrees`.
inline DrawCommand Picture(DrawCommand::eKind kind, Rect r, TexturePtr t, float degrees = 0) {
    DrawCommand cmd;
    cmd.kind = kind;
    cmd.rect = r;
    cmd.texture = std::move(t);
    cmd.color = {1, 1, 1, 1};
    cmd.rotationDegrees = degrees;
    return cmd;
}

// A text in dark ink.
inline DrawCommand Label(Rect r, std::string text, float size = 22,
                         eTextAlign align = eTextAlign::MiddleLeft) {
    DrawCommand cmd;
    cmd.kind = DrawCommand::eKind::Text;
    cmd.rect = r;
    cmd.text = std::move(text);
    cmd.style.size = size;
    cmd.style.align = align;
    cmd.color = {0.1f, 0.1f, 0.1f, 1};
    return cmd;
}

inline DrawCommand Clipped(DrawCommand c, Rect clip) {
    c.clipped = true;
    c.clip = clip;
    return c;
}

inline constexpr Rgba kBackground{16, 32, 48, 255};
inline const Color kBackgroundColor = Color::Rgb(kBackground.r, kBackground.g, kBackground.b);

// A hidden window with `o` on SDL's offscreen video driver; null when SDL
// cannot make one.
inline std::unique_ptr<SdlBackend> OpenOffscreenWindow(SdlBackendOptions o = {}) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    o.visibility = eWindowVisibility::Hidden;
    return SdlBackend::Create(o);
}

class SdlWindowTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 300;

    void SetUp() override {
        backend = OpenOffscreenWindow({.width = kWidth,
                                       .height = kHeight,
                                       .renderer = eRendererKind::Software,
                                       .clearColor = kBackgroundColor});
        ASSERT_TRUE(backend) << "the offscreen SDL video driver did not open a window";
        ASSERT_EQ(backend->ScreenWidth(), kWidth);
        ASSERT_EQ(backend->ScreenHeight(), kHeight);
    }

    // Presents `list` and reads back what it showed.
    Texture Show(DrawList& list) {
        list.width = kWidth;
        list.height = kHeight;
        backend->Present(list);
        return backend->ReadFrame();
    }

    std::unique_ptr<SdlBackend> backend;
};

} // namespace engine::test
