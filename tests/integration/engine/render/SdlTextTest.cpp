#include "support/SdlTestWindow.h"

#include "engine/render/sdl/SdlFontLibrary.h"
#include "engine/render/sdl/SdlTextRenderer.h"
#include "engine/render/sdl/TextWrap.h"

#include <SDL_ttf.h>

#include <string>

using namespace engine;
using namespace engine::test;

namespace {

DrawCommand TextIn(Rect r, std::string text, TextStyle style) {
    DrawCommand c;
    c.kind = DrawCommand::eKind::Text;
    c.rect = r;
    c.text = std::move(text);
    c.style = style;
    c.color = style.color;
    return c;
}

TextStyle White(float size, eTextAlign align = eTextAlign::MiddleCenter, eFont font = eFont::Regular) {
    TextStyle s;
    s.font = font;
    s.size = size;
    s.color = {1, 1, 1, 1};
    s.align = align;
    return s;
}

} // namespace

TEST_F(SdlWindowTest, FacesResolveToTheFamiliesAskedFor) {
    SdlFontLibrary& fonts = backend->Fonts();
    for (eFont f : {eFont::Regular, eFont::Bold, eFont::Japanese, eFont::JapaneseBold}) {
        const FontFace& face = fonts.Face(f);
        SCOPED_TRACE(face.family);
        EXPECT_TRUE(face.exactMatch) << "resolved to " << face.file;
        EXPECT_NE(fonts.Get(f, 24), nullptr);
    }
    EXPECT_NE(fonts.Face(eFont::Regular).file, fonts.Face(eFont::Bold).file);
    EXPECT_FALSE(fonts.Face(eFont::Bold).synthesizeBold);
    EXPECT_NE(fonts.Face(eFont::Japanese).file, fonts.Face(eFont::JapaneseBold).file);
    EXPECT_FALSE(fonts.Face(eFont::JapaneseBold).synthesizeBold) << "Noto Sans CJK JP Bold is installed";
    EXPECT_NE(fonts.Face(eFont::Japanese).file.find(".ttc"), std::string::npos)
        << "Noto Sans CJK comes as a collection: " << fonts.Face(eFont::Japanese).file;
    EXPECT_TRUE(fonts.ProvidesAll(eFont::Japanese, 24, "日本語のテキスト、ひらがな"));
    EXPECT_FALSE(fonts.ProvidesAll(eFont::Regular, 24, "日本語"));
}

TEST_F(SdlWindowTest, EachLanguageDrawsInkWithTheRightFace) {
    struct Case {
        const char* text;
        eFont chosen;
        eFont drawnWith;
    };
    const Case cases[] = {
        {"Book Companion", eFont::Regular, eFont::Regular},
        {"Книга-компаньон", eFont::Regular, eFont::Regular},
        {"Kitob yoʻldoshi, oʻzbekcha", eFont::Regular, eFont::Regular}, // U+02BB
        {"Ўзбекча ёзув", eFont::Bold, eFont::Bold},
        {"本の友達", eFont::Japanese, eFont::Japanese},
        {"本の友達", eFont::Regular, eFont::Japanese},  // no such glyphs in the chosen face
        {"ビデオ 3", eFont::Bold, eFont::JapaneseBold}, // bold stays bold
        {"ビデオ 3", eFont::JapaneseBold, eFont::JapaneseBold},
        {"Video 3", eFont::JapaneseBold, eFont::JapaneseBold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(backend->TextRenderer().FaceFor(c.chosen, 30, c.text), c.drawnWith);
        DrawList list;
        list.commands.push_back(
            TextIn({0, 0, 200, 100}, c.text, White(24, eTextAlign::MiddleCenter, c.chosen)));
        const Ink ink = InkIn(Show(list), kBackground);
        EXPECT_GT(ink.count, 100);
        EXPECT_LT(ink.count, 200 * 100 / 2) << "text, not a filled box";
        EXPECT_GE(ink.minY, 0);
        EXPECT_LT(ink.maxY, 100);
    }
}

TEST_F(SdlWindowTest, AlignmentPlacesTheInkInItsCell) {
    struct Case {
        eTextAlign align;
        int column; // 0 left third, 1 centre, 2 right third
        int row;
    };
    const Case cases[] = {
        {eTextAlign::UpperLeft, 0, 0},  {eTextAlign::UpperCenter, 1, 0},  {eTextAlign::UpperRight, 2, 0},
        {eTextAlign::MiddleLeft, 0, 1}, {eTextAlign::MiddleCenter, 1, 1}, {eTextAlign::MiddleRight, 2, 1},
        {eTextAlign::LowerLeft, 0, 2},  {eTextAlign::LowerCenter, 1, 2},  {eTextAlign::LowerRight, 2, 2},
    };
    const Rect box{0, 0, 200, 300};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        DrawList list;
        list.commands.push_back(TextIn(box, "Abc", White(30, c.align)));
        const Ink ink = InkIn(Show(list), kBackground);
        ASSERT_GT(ink.count, 0);
        const float cx = (ink.minX + ink.maxX) * 0.5f;
        const float cy = (ink.minY + ink.maxY) * 0.5f;
        EXPECT_EQ(static_cast<int>(cx / (box.w / 3)), c.column) << "ink x " << ink.minX << ".." << ink.maxX;
        EXPECT_EQ(static_cast<int>(cy / (box.h / 3)), c.row) << "ink y " << ink.minY << ".." << ink.maxY;
    }
}

TEST_F(SdlWindowTest, WrappedTextStaysInsideItsWidth) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    DrawList list;
    TextStyle style = White(20, eTextAlign::UpperLeft);
    list.commands.push_back(TextIn({10, 10, 100, 280}, text, style));
    const Ink wrapped = InkIn(Show(list), kBackground);
    EXPECT_GE(wrapped.minX, 10);
    EXPECT_LT(wrapped.maxX, 110);
    EXPECT_GT(wrapped.maxY - wrapped.minY, 3 * 20) << "several lines";

    style.wrap = false;
    list.commands[0] = TextIn({10, 10, 100, 280}, text, style);
    const Ink oneLine = InkIn(Show(list), kBackground);
    EXPECT_LT(oneLine.maxX, 110) << "unwrapped text is cut short at its box";
    EXPECT_LT(oneLine.maxY - oneLine.minY, 30);

    // Japanese has no spaces and still wraps.
    style.wrap = true;
    style.font = eFont::Japanese;
    list.commands[0] = TextIn({10, 10, 100, 280}, "ビデオを再生するにはコードをスキャンしてください", style);
    const Ink japanese = InkIn(Show(list), kBackground);
    EXPECT_LT(japanese.maxX, 110);
    EXPECT_GT(japanese.maxY - japanese.minY, 3 * 20);
}

// A box two lines tall shows two whole lines of a longer text, the second
// cut short with "…", and nothing below them; in a box one line tall the
// same text keeps to that line.
TEST_F(SdlWindowTest, TextShowsTheWholeLinesItsBoxHolds) {
    const std::string text = "Boyqush Orbitaning sayyoralar boʻylab sayohati";
    TextStyle style = White(20, eTextAlign::UpperLeft, eFont::Bold);
    for (const char* language : {"uz", "ja"}) {
        SCOPED_TRACE(language);
        const std::string shown =
            std::string(language) == "ja" ? "フクロウのオービットと惑星めぐりの大冒険" : text;
        DrawList list;
        list.commands.push_back(TextIn({10, 10, 120, 60}, shown, style));
        const Ink two = InkIn(Show(list), kBackground);
        ASSERT_GT(two.count, 0);
        EXPECT_LT(two.maxY, 10 + 60) << "a third line would show below the box";
        EXPECT_GT(two.maxY - two.minY, 30) << "two lines";
        EXPECT_LT(two.maxX, 130);

        list.commands[0] = TextIn({10, 10, 120, 30}, shown, style);
        const Ink one = InkIn(Show(list), kBackground);
        EXPECT_LT(one.maxY - one.minY, 30) << "one line";
    }
    // What the renderer lays out for the two-line box.
    SdlFontLibrary& fonts = backend->Fonts();
    TTF_Font* font = fonts.Get(eFont::Bold, 20);
    ASSERT_NE(font, nullptr);
    TextBox box;
    box.width = 120;
    box.maxLines = 2;
    const auto lines = LayOutLines(text, box, [font](std::string_view s) {
        int w = 0, h = 0;
        return TTF_SizeUTF8(font, std::string(s).c_str(), &w, &h) == 0 ? w : 0;
    });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("…")) << lines[1];
}

// How many lines a box holds, at the boundary: the first line takes the
// font's height, every further one its line skip; a pixel short of that
// holds one line fewer, and a box lower than one line still shows one.
TEST_F(SdlWindowTest, ABoxHoldsTheLinesItIsTallEnoughFor) {
    const std::string text = "Boyqush Orbitaning sayyoralar boʻylab sayohati haqida kitob";
    const TextStyle style = White(20, eTextAlign::UpperLeft, eFont::Bold);
    TTF_Font* font = backend->Fonts().Get(eFont::Bold, 20);
    ASSERT_NE(font, nullptr);
    const int fontHeight = TTF_FontHeight(font);
    const int lineSkip = TTF_FontLineSkip(font);
    const struct {
        int height;
        int lines;
    } cases[] = {
        {fontHeight / 2, 1},
        {fontHeight, 1},
        {fontHeight + lineSkip - 1, 1},
        {fontHeight + lineSkip, 2},
        {fontHeight + 2 * lineSkip - 1, 2},
        {fontHeight + 2 * lineSkip, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("a box " + std::to_string(c.height) + " px tall");
        SDL_Rect extent{};
        ASSERT_TRUE(
            backend->TextRenderer().Extent({10, 10, 120, static_cast<float>(c.height)}, text, style, extent));
        EXPECT_EQ(extent.h, (c.lines - 1) * lineSkip + fontHeight) << "not " << c.lines << " line(s)";
    }
}

TEST_F(SdlWindowTest, TextTakesTheColourOfItsCommand) {
    DrawList list;
    TextStyle style = White(60);
    style.color = Color::Rgb(255, 0, 0);
    list.commands.push_back(TextIn({0, 0, 200, 300}, "H", style));
    const Texture frame = Show(list);
    const Ink ink = InkIn(frame, kBackground);
    ASSERT_GT(ink.count, 0);
    // The middle of the H's left stem is solid ink.
    int solid = 0;
    for (int y = ink.minY; y <= ink.maxY; ++y)
        for (int x = ink.minX; x <= ink.maxX; ++x)
            if (PixelAt(frame, x, y) == (Rgba{255, 0, 0, 255}))
                ++solid;
    EXPECT_GT(solid, 50);
}

TEST_F(SdlWindowTest, SteadyTextIsRasterisedOnce) {
    DrawList list;
    TextStyle style = White(24);
    list.commands.push_back(TextIn({0, 0, 200, 100}, "Catalogue", style));
    list.commands.push_back(TextIn({0, 100, 200, 100}, "Каталог", style));
    Show(list);
    const auto rasterised = backend->TextRenderer().Rasterised();
    EXPECT_EQ(rasterised, 2u);
    for (int i = 0; i < 3; ++i)
        Show(list);
    // A fade changes only the colour: still no new rasterising.
    list.commands[0].color.a = 0.5f;
    list.commands[1].color = Color::Rgb(0, 200, 0);
    const Texture faded = Show(list);
    EXPECT_EQ(backend->TextRenderer().Rasterised(), rasterised);
    EXPECT_GT(InkIn(faded, kBackground).count, 100);

    list.commands[0].text = "Catalogue 2";
    Show(list);
    EXPECT_EQ(backend->TextRenderer().Rasterised(), rasterised + 1);
}

TEST_F(SdlWindowTest, TextCacheIsBounded) {
    DrawList list;
    TextStyle style = White(12);
    for (std::size_t i = 0; i < SdlTextRenderer::kMaxEntries + 40; ++i)
        list.commands.push_back(TextIn({0, 0, 200, 20}, "row " + std::to_string(i), style));
    Show(list);
    EXPECT_EQ(backend->TextRenderer().CachedCount(), SdlTextRenderer::kMaxEntries);
}

TEST_F(SdlWindowTest, BlankAndZeroSizedTextDrawNothing) {
    DrawList list;
    list.commands.push_back(TextIn({0, 0, 200, 100}, "", White(24)));
    list.commands.push_back(TextIn({0, 0, 200, 100}, "   \n  ", White(24)));
    list.commands.push_back(TextIn({0, 0, 200, 100}, "hidden", White(0)));
    list.commands.push_back(TextIn({0, 0, 200, 100}, "tiny box", White(24)));
    list.commands.back().rect = {0, 0, 0, 0}; // wraps one word a line; must not hang
    EXPECT_GT(InkIn(Show(list), kBackground).count, 0);
    list.commands.pop_back();
    EXPECT_EQ(InkIn(Show(list), kBackground).count, 0);
}
