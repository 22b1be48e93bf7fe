// Redrawing only what changed: on a renderer that draws into textures (the
// offscreen driver's OpenGL, and SDL's software renderer), a present redraws
// the box around the changed commands of the kept picture. What it shows must
// be, pixel for pixel, what drawing the whole frame shows; and a small change
// redraws a small box.

#include "support/SdlTestWindow.h"

#include "engine/core/FrameWake.h"

#include <SDL.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

using namespace engine;
using namespace engine::test;

namespace {

constexpr int kW = 270;
constexpr int kH = 480;

std::unique_ptr<SdlBackend> OpenWindow(eRendererKind kind, eRedraw redraw) {
    return OpenOffscreenWindow(
        {.width = kW, .height = kH, .renderer = kind, .redraw = redraw, .clearColor = kBackgroundColor});
}

const char* KindName(eRendererKind kind) {
    return kind == eRendererKind::Software ? "software renderer" : "accelerated renderer";
}

constexpr eRendererKind kKinds[] = {eRendererKind::Accelerated, eRendererKind::Software};

TexturePtr Gradient(int w, int h, int seed) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>((y * 255 / h + seed * 40) & 0xff);
            p[2] = static_cast<std::uint8_t>((x + y + seed * 17) & 0xff);
            p[3] = 255;
        }
    auto t = std::make_shared<Texture>();
    t->SetPixels(w, h, std::move(px));
    return t;
}

// A book-list-like screen: a header, cards in a clipped list with an icon
// (magnified, cut by the list's edge), texts, a camera-like turned quad and
// a spinner of dots.
struct Screen {
    TexturePtr icon = Gradient(16, 16, 1);
    TexturePtr camera = Gradient(64, 48, 2);
    std::string title = "Stars over Samarkand";
    int spinnerLead = 0;
    float quadDegrees = 90;
    bool dialog = false;
    Color header = Color::Rgb(31, 111, 120);

    DrawList Build() const {
        DrawList l;
        l.Clear(kW, kH);
        l.commands.push_back(Picture(DrawCommand::eKind::Quad, {40, 140, 190, 140}, camera, quadDegrees));
        l.commands.push_back(Fill({0, 0, kW, 50}, header));
        l.commands.push_back(Label({60, 10, 150, 30}, "Books", 24));
        const Rect view{10, 60, 250, 380};
        for (int i = 0; i < 4; ++i) {
            const float y = 45.0f + i * 105.3f;
            l.commands.push_back(Clipped(Fill({15, y, 240, 95}, Color::Rgb(251, 246, 238), 8), view));
            l.commands.push_back(
                Clipped(Picture(DrawCommand::eKind::Texture, {22.5f, y + 7.25f, 70.5f, 80.25f}, icon), view));
            l.commands.push_back(
                Clipped(Label({100, y + 5, 150, 30}, i == 1 ? title : "Card " + std::to_string(i)), view));
        }
        for (int i = 0; i < 8; ++i) {
            const float a = i * 6.2831853f / 8;
            Color c = Color::Rgb(224, 108, 47);
            c.a = i == spinnerLead ? 1.0f : 0.3f;
            l.commands.push_back(
                Fill({200 + 20 * std::sin(a), 455 - 20 * std::cos(a), 6.5f, 6.5f}, c, 3.25f));
        }
        if (dialog) {
            l.commands.push_back(Fill({0, 0, kW, kH}, Color::Rgb(0, 0, 0, 120)));
            l.commands.push_back(Fill({30, 150, 210, 150}, Color::Rgb(255, 255, 255), 12));
            l.commands.push_back(Label({45, 170, 180, 60}, "Download the covers now?", 18));
        }
        return l;
    }
};

// The frame with its textures copied as they are now, so that later changes
// to them do not reach it.
DrawList Snapshot(const DrawList& frame) {
    DrawList out = frame;
    std::map<const Texture*, TexturePtr> copies;
    for (DrawCommand& c : out.commands)
        if (c.texture) {
            TexturePtr& copy = copies[c.texture.get()];
            if (!copy)
                copy = std::make_shared<Texture>(*c.texture);
            c.texture = copy;
        }
    return out;
}

struct Step {
    const char* what;
    std::function<void(Screen&)> change;
    bool small;         // redrawn in a small box of the kept picture
    bool parts = false; // redrawn in small boxes apart, not in the one box around them
};

void ExpectPartsMatchWholeFrames(eRendererKind kind) {
    SCOPED_TRACE(KindName(kind));
    const std::vector<Step> steps = {
        {"the spinner's lead dot moves", [](Screen& s) { s.spinnerLead = 1; }, true},
        {"and again", [](Screen& s) { s.spinnerLead = 2; }, true},
        {"a card's title changes", [](Screen& s) { s.title = "Samarqand uzra yulduzlar"; }, true},
        {"the icon gets new pixels",
         [](Screen& s) { s.icon->SetPixels(16, 16, Gradient(16, 16, 5)->Pixels()); }, false},
        {"the turned camera picture moves on", [](Screen& s) { s.camera->MarkChanged(), s.quadDegrees = 80; },
         false},
        {"a dialog opens over everything", [](Screen& s) { s.dialog = true; }, false},
        {"the spinner moves under the dialog", [](Screen& s) { s.spinnerLead = 3; }, true},
        {"the dialog closes", [](Screen& s) { s.dialog = false; }, false},
        {"the spinner moves once more", [](Screen& s) { s.spinnerLead = 4; }, true},
        {"the spinner and the header at the other end change together",
         [](Screen& s) { s.spinnerLead = 5, s.header = Color::Rgb(120, 40, 90); }, false, true},
    };

    // What redrawing only the changes shows after each step.
    std::vector<Texture> shown;
    std::vector<DrawList> frames;
    {
        auto backend = OpenWindow(kind, eRedraw::Changed);
        ASSERT_TRUE(backend);
        ASSERT_TRUE(backend->RedrawsChangesOnly()) << "renderer " << backend->RendererName();
        Screen screen;
        backend->Present(screen.Build());
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change(screen);
            const DrawList frame = screen.Build();
            frames.push_back(Snapshot(frame));
            const std::uint64_t partial = backend->PartialPresents();
            backend->Present(frame);
            const Rect part = backend->LastRedrawn();
            if (step.small) {
                EXPECT_EQ(backend->PartialPresents(), partial + 1);
                EXPECT_LT(part.w * part.h, 0.1f * kW * kH) << "redrawn " << part.w << "x" << part.h;
            }
            if (step.parts) {
                // The box around both is most of the window: drawn whole but for the parts.
                EXPECT_GT(part.w * part.h, 0.6f * kW * kH) << "redrawn around " << part.w << "x" << part.h;
                EXPECT_EQ(backend->PartialPresents(), partial + 1);
            }
            shown.push_back(backend->ReadFrame());
            ASSERT_FALSE(shown.back().IsEmpty());
        }
    }
    // The same frames, each drawn whole (a new window's first frame).
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(steps[i].what);
        auto whole = OpenWindow(kind, eRedraw::Changed);
        ASSERT_TRUE(whole);
        whole->Present(frames[i]);
        ASSERT_EQ(whole->PartialPresents(), 0u);
        const Texture expected = whole->ReadFrame();
        ASSERT_EQ(expected.Width(), shown[i].Width());
        ASSERT_EQ(expected.Height(), shown[i].Height());
        int differing = 0;
        int firstX = -1, firstY = -1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (!(PixelAt(expected, x, y) == PixelAt(shown[i], x, y))) {
                    if (differing++ == 0)
                        firstX = x, firstY = y;
                }
        EXPECT_EQ(differing, 0) << "first at (" << firstX << "," << firstY
                                << "): " << (differing ? PixelAt(shown[i], firstX, firstY) : Rgba{})
                                << " instead of " << (differing ? PixelAt(expected, firstX, firstY) : Rgba{});
    }
}

void ExpectNothingNewFromAnInvisibleChange(eRendererKind kind) {
    auto backend = OpenWindow(kind, eRedraw::Changed);
    ASSERT_TRUE(backend);
    Screen screen;
    DrawList frame = screen.Build();
    backend->Present(frame);
    const std::uint64_t presents = backend->PresentCount();
    // A fully transparent fill moves: it differs, but covers nothing.
    frame.commands.push_back(Fill({10, 10, 20, 20}, {1, 0, 0, 0}));
    backend->Present(frame);
    frame.commands.back().rect.x = 40;
    backend->Present(frame);
    EXPECT_EQ(backend->PresentCount(), presents);
    EXPECT_FALSE(backend->WantsPresent());
}

TEST(SdlPartialRedrawTest, WhatARedrawnPartShowsIsWhatTheWholeFrameShows) {
    for (eRendererKind kind : kKinds)
        ExpectPartsMatchWholeFrames(kind);
}

TEST(SdlPartialRedrawTest, AChangeThatDrawsNothingShowsNothingNew) {
    for (eRendererKind kind : kKinds) {
        SCOPED_TRACE(KindName(kind));
        ExpectNothingNewFromAnInvisibleChange(kind);
    }
}

TEST(SdlWaitTest, AnIdleWaitEndsOnAWakeFromAnotherThreadOrAtItsTimer) {
    auto backend = OpenWindow(eRendererKind::Accelerated, eRedraw::Changed);
    ASSERT_TRUE(backend);
    backend->Present(Screen{}.Build());
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    FrameWake::Consume();

    // The timer: an idle wait with nothing else to wake it ends there.
    FrameWait timer;
    timer.targetFrameRate = 60;
    timer.nextFrameAtCap = false;
    timer.wakeAt = backend->Now() + 0.05;
    backend->WaitForNextFrame(timer);
    EXPECT_GE(backend->Now(), *timer.wakeAt);

    // A wake from another thread ends the wait long before its timer.
    FrameWait late;
    late.targetFrameRate = 60;
    late.nextFrameAtCap = false;
    late.wakeAt = backend->Now() + 60.0;
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        FrameWake::Post();
    });
    backend->WaitForNextFrame(late);
    poster.join();
    EXPECT_LT(backend->Now(), *late.wakeAt);
    EXPECT_TRUE(FrameWake::Consume());

    // What woke the wait, and what came with it, is all taken by the next
    // frame's poll (an event left behind would cost another frame).
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 10;
    motion.motion.y = 20;
    std::thread pusher([&motion] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SDL_PushEvent(&motion);
        FrameWake::Post();
    });
    late.wakeAt = backend->Now() + 60.0;
    backend->WaitForNextFrame(late);
    pusher.join();
    InputFeed feed;
    backend->PollEvents(feed);
    EXPECT_TRUE(feed.HasEvents()) << "the pointer move reached this frame";
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0)
        << "nothing is held over to another frame";
}

} // namespace
