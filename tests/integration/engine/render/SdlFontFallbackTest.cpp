// Faces that are not installed: a font configuration that holds only one
// file, or nothing at all, stands in for a machine without the families.

#include "engine/core/Log.h"
#include "engine/render/sdl/SdlFontLibrary.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace engine;

namespace {

// The one font file that a test adds to the configuration; its path must exist on the machine,
// which the first test asserts before using it.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class SdlFontFallbackTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(TTF_Init(), 0);
        ASSERT_TRUE(FcInit());
        // FcConfigCreate gives an empty configuration that knows no font folders, so what a test
        // adds to it is all that a library built on it can find, whatever the machine has
        // installed.
        config = FcConfigCreate();
        ASSERT_NE(config, nullptr);
    }
    void TearDown() override {
        FcConfigDestroy(config);
        TTF_Quit();
    }
    FcConfig* config = nullptr;
    LogCapture log;
};

} // namespace

TEST_F(SdlFontFallbackTest, MissingFamiliesFallBackAndSaySoOnce) {
    ASSERT_TRUE(std::filesystem::exists(kDejaVu));
    ASSERT_TRUE(FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(kDejaVu)));
    // Declared in the test body so that it is gone before TearDown destroys the configuration and
    // shuts SDL_ttf down.
    SdlFontLibrary fonts(config);

    EXPECT_TRUE(fonts.Face(eFont::Regular).exactMatch);
    EXPECT_FALSE(fonts.Face(eFont::Regular).synthesizeBold);
    EXPECT_EQ(fonts.Face(eFont::Bold).file, kDejaVu);
    EXPECT_TRUE(fonts.Face(eFont::Bold).synthesizeBold) << "only the regular weight is there";
    EXPECT_EQ(fonts.Face(eFont::Japanese).file, kDejaVu);
    EXPECT_FALSE(fonts.Face(eFont::Japanese).exactMatch);

    // Three sizes, 20 to 22, of the same faces: a further size must open, yet must not log the
    // fallback again.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(fonts.Get(eFont::Japanese, 20 + i), nullptr);
        EXPECT_NE(fonts.Get(eFont::Bold, 20 + i), nullptr);
        // The answer depends on the glyphs in the file that stands in, not on the family: DejaVu
        // Sans has Cyrillic and U+02BB but no 本.
        EXPECT_TRUE(fonts.ProvidesAll(eFont::Japanese, 20, "Книга oʻzbek"));
        EXPECT_FALSE(fonts.ProvidesAll(eFont::Japanese, 20, "本"));
    }
    EXPECT_EQ(log.Count(eLogLevel::Warning,
                        std::string("fonts: \"Noto Sans CJK JP\" is not installed; using ") + kDejaVu),
              1u);
    EXPECT_EQ(log.Count(eLogLevel::Warning,
                        std::string("fonts: \"DejaVu Sans\" bold is not installed; emboldening ") + kDejaVu),
              1u);
}

TEST_F(SdlFontFallbackTest, NoFontsAtAllDrawsNothingAndSaysSo) {
    SdlFontLibrary fonts(config);
    // The configuration stays empty here. A missing face shows as an empty file name, a null font
    // and a ProvidesAll of false even for a plain letter.
    for (eFont f : {eFont::Regular, eFont::Bold, eFont::Japanese, eFont::JapaneseBold}) {
        EXPECT_TRUE(fonts.Face(f).file.empty());
        EXPECT_EQ(fonts.Get(f, 24), nullptr);
        EXPECT_FALSE(fonts.ProvidesAll(f, 24, "a"));
    }
    // Three calls were made for each of the four faces, yet the line for this family appears
    // exactly once.
    EXPECT_EQ(
        log.Count(eLogLevel::Error, "fonts: no font found for \"DejaVu Sans\"; its text will not be drawn"),
        1u);
    EXPECT_EQ(log.Count(eLogLevel::Error,
                        "fonts: no font found for \"Noto Sans CJK JP\"; its text will not be drawn"),
              1u);
}
