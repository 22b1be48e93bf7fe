// The runtime driving a real SDL window: the UI pass draws into it, and an
// SDL mouse click reaches the button under it (top-left window points in,
// bottom-left input positions, canvas hit testing).

#include "support/SdlTestWindow.h"

#include "engine/core/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

#include <SDL.h>

using namespace engine;
using namespace engine::test;

namespace {

void PushClick(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

} // namespace

TEST(SdlRuntimeTest, UiDrawsIntoTheWindowAndClicksReachTheButton) {
    // A quarter of the reference canvas.
    auto backend = OpenOffscreenWindow(
        {.width = 270, .height = 480, .renderer = eRendererKind::Software, .clearColor = kBackgroundColor});
    ASSERT_TRUE(backend);

    int clicks = 0;
    Runtime rt(*backend);
    rt.AddScreen({"Main", [&] {
                      Node& canvas = rt.CreateRoot("Canvas");
                      Node& button = canvas.AddChild("Play");
                      // Canvas pixels 100..500 x 1400..1600: window pixels 25..125 x 350..400.
                      button.rect = RectTransform::Box({0, 0}, {0, 0}, {100, 1400}, {400, 200});
                      button.AddComponent<Image>(Color::Rgb(255, 0, 0));
                      button.AddComponent<Button>().onClick.AddListener([&] { ++clicks; });
                      Node& label = button.AddChild("Label");
                      label.AddComponent<Text>("Play", TextStyle{eFont::Bold, 80, {1, 1, 1, 1}});
                  }});
    rt.LoadScreen("Main");
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(rt.Frame());

    const Texture frame = backend->ReadFrame();
    EXPECT_EQ(PixelAt(frame, 27, 352), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(frame, 123, 398), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(frame, 23, 375), kBackground);
    EXPECT_EQ(PixelAt(frame, 75, 402), kBackground);
    int white = 0;
    for (int y = 350; y < 400; ++y)
        for (int x = 25; x < 125; ++x)
            white += PixelAt(frame, x, y) == (Rgba{255, 255, 255, 255});
    EXPECT_GT(white, 20) << "the label is drawn on the button";

    PushClick(SDL_MOUSEBUTTONDOWN, 20, 375); // beside the button
    PushClick(SDL_MOUSEBUTTONUP, 20, 375);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rt.Frame());
    EXPECT_EQ(clicks, 0);

    PushClick(SDL_MOUSEBUTTONDOWN, 75, 390); // near its bottom edge: y must not be flipped wrongly
    PushClick(SDL_MOUSEBUTTONUP, 75, 390);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rt.Frame());
    EXPECT_EQ(clicks, 1);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(rt.Frame());
}
