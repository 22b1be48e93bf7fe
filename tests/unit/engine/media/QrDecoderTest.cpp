#include "engine/media/QrDecoder.h"
#include "QrEncoder.h"
#include "support/QrPictures.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace engine;
using namespace qrcodes;

namespace {

// x and y are the top left corner of the pasted square, quiet zone included. The square has to fit
// inside the frame, because ComposeRgba cuts off whatever falls outside.
Texture FrameWithCode(const std::string& text, int frameW, int frameH, int x, int y, int codeSize = 240,
                      eQuarterTurn turn = eQuarterTurn::None, eMirror mirror = eMirror::None) {
    std::string error;
    Texture code = QrEncoder::EncodeRgba(text, codeSize, &error);
    EXPECT_FALSE(code.IsEmpty()) << error;
    Texture frame = QrEncoder::CameraLikeFrame(frameW, frameH);
    QrEncoder::ComposeRgba(frame, code, x, y, turn, mirror);
    return frame;
}

std::optional<std::string> DecodeTexture(const Texture& t, std::string* error = nullptr) {
    // A new decoder for each call, so no result can depend on an earlier picture.
    return QrDecoder().Decode(t.Pixels(), t.Width(), t.Height(), error);
}

// Whether the library's cheapest QR read, the one Decode tries first (a fixed
// grey level, no harder search), finds a code in the picture.
bool QuickPassReads(const Texture& t) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode)
        .setTryHarder(false)
        .setTryRotate(false)
        .setBinarizer(ZXing::Binarizer::FixedThreshold);
    return ZXing::ReadBarcode(
               ZXing::ImageView(t.Pixels().data(), t.Width(), t.Height(), ZXing::ImageFormat::RGBX), hints)
        .isValid();
}

} // namespace

// Pictures as a camera gives them, from easy to hard: those the quick pass
// reads and those only the harder search that follows it reads (so the
// fallback is exercised), and pictures without a code, which pay both and
// still find nothing.
TEST(QrDecoder, ReadsEasyAndHardPicturesAndNothingInBlankOnes) {
    using namespace testsupport;
    const std::string text = "owl_night_12.mp4";
    auto codeAt = [&](int size, int x, int y) { return FrameWithCode(text, 1280, 720, x, y, size); };
    struct Case {
        const char* name;
        Texture picture;
        bool holdsCode;
        bool quickPassReads;
    };
    const std::vector<Case> cases = {
        {"upright in an HD frame", codeAt(220, 900, 400), true, true},
        {"mirrored, as a front camera gives it",
         QrEncoder::Transformed(codeAt(220, 300, 200), eQuarterTurn::Cw90, eMirror::Horizontal), true, true},
        {"photographed: slanted, out of focus, noisy", Photographed(text), true, true},
        // The whole picture below the quick pass's grey level: only a
        // binarizer that follows the local light reads it.
        {"in dim light", Dimmed(codeAt(200, 500, 300), 0.4), true, false},
        {"scuffed, out of focus and very noisy",
         Noisy(Blurred(Scuffed(codeAt(200, 500, 300), 0.05, 500, 300, 200), 2), 30.0, 3), true, false},
        {"a page without a code", QrEncoder::CameraLikeFrame(1280, 720), false, false},
        {"a dim page without a code", Dimmed(QrEncoder::CameraLikeFrame(1280, 720), 0.4), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is what it claims to be for the decoder's two passes.
        EXPECT_EQ(QuickPassReads(c.picture), c.quickPassReads);
        std::string error = "stale";
        const auto decoded = DecodeTexture(c.picture, &error);
        EXPECT_EQ(error, "");
        if (c.holdsCode) {
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(*decoded, text);
        } else {
            EXPECT_FALSE(decoded.has_value()) << *decoded;
        }
    }
}

namespace {} // namespace

TEST(QrDecoder, ReadsBackTheTextOfEveryKindOfVideoName) {
    // The decoded text must equal the original byte for byte, so nothing is trimmed or converted.
    // The entry of 304 characters needs far more modules than "A" in the same 320 pixels, which
    // makes its modules the smallest here.
    const std::vector<std::string> texts = {
        "fox_forest_01.mp4",
        "Лиса и журавль.mp4",          // Cyrillic
        "Tulki va turna o‘rmonda.mp4", // Uzbek Latin with a modifier apostrophe
        "きつねの森_02.mp4",           // Japanese
        " spaced name .mp4",           // surrounding spaces are part of the text
        "A",
        std::string(300, 'x') + ".mp4",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const Texture frame = FrameWithCode(text, 640, 480, 120, 80, 320);
        std::string error;
        const auto decoded = DecodeTexture(frame, &error);
        ASSERT_TRUE(decoded.has_value()) << error;
        EXPECT_EQ(*decoded, text);
        EXPECT_TRUE(error.empty());
    }
}

// A page of three codes: each found, with a box around where it was put.
TEST(QrDecoder, FindsEveryCodeOfAPageWithItsPlace) {
    Texture page = QrEncoder::CameraLikeFrame(1200, 500);
    // Codes 300 wide start 400 apart, leaving 100 pixels of background between them; the last ends
    // at 1140 of 1200.
    const int xs[] = {40, 440, 840};
    const char* names[] = {"a_01.mp4", "a_02.mp4", "a_03.mp4"};
    for (int i = 0; i < 3; ++i)
        QrEncoder::ComposeRgba(page, QrEncoder::EncodeRgba(names[i], 300), xs[i], 100);
    std::string error;
    const auto found = QrDecoder().DecodeAll(page.Pixels(), page.Width(), page.Height(), &error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(found.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        // Looked up by text, so the test does not depend on the order in which DecodeAll returns
        // the codes.
        auto it = std::find_if(found.begin(), found.end(),
                               [&](const QrCodeFound& f) { return f.text == names[i]; });
        // Has to stop the test on failure, because the iterator is dereferenced below.
        ASSERT_NE(it, found.end());
        // Inside the pasted square (its quiet zone included), and most of it.
        EXPECT_GE(it->left, xs[i]);
        EXPECT_LE(it->right, xs[i] + 300);
        EXPECT_GE(it->top, 100);
        EXPECT_LE(it->bottom, 400);
        EXPECT_GT(it->right - it->left, 150);
        EXPECT_GT(it->bottom - it->top, 150);
    }
    // A 2 x 2 RGBA picture needs 16 bytes and gets 7. The error was empty until here, so the text
    // checked next comes from this call.
    EXPECT_TRUE(QrDecoder().DecodeAll(std::vector<std::uint8_t>(7), 2, 2, &error).empty());
    EXPECT_NE(error, "");
}

TEST(QrDecoder, FindsNothingInAPictureWithoutACode) {
    Texture blank = QrEncoder::CameraLikeFrame(640, 480);
    Texture white(64, 64);
    std::fill(white.MutablePixels().begin(), white.MutablePixels().end(), 255);
    for (const Texture* t : {&blank, &white}) {
        // Starts out filled to show that Decode clears the text of an earlier call even when it
        // finds nothing.
        std::string error = "stale";
        EXPECT_FALSE(DecodeTexture(*t, &error).has_value());
        EXPECT_TRUE(error.empty()) << "no code is not a failure: " << error;
    }
}

TEST(QrDecoder, ReadsCodesTurnedAndMirroredAsCamerasDeliverThem) {
    const std::string text = "bear_river_03.mp4";
    // A mirrored code is not a turned one: no rotation undoes a reflection, so the decoder has to
    // recognise both. Some of the 12 combinations coincide, such as a half turn mirrored
    // horizontally and a plain vertical mirror.
    for (auto turn : {eQuarterTurn::None, eQuarterTurn::Cw90, eQuarterTurn::Cw180, eQuarterTurn::Cw270})
        for (auto mirror : {eMirror::None, eMirror::Horizontal, eMirror::Vertical}) {
            SCOPED_TRACE(testing::Message()
                         << "turn " << static_cast<int>(turn) << " mirror " << static_cast<int>(mirror));
            // The code placed in a landscape frame, then the whole frame turned
            // and mirrored, as a sideways or front camera would deliver it.
            const Texture frame = FrameWithCode(text, 640, 360, 380, 40, 240);
            const Texture delivered = QrEncoder::Transformed(frame, turn, mirror);
            const auto decoded = DecodeTexture(delivered);
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(*decoded, text);
        }
}

TEST(QrDecoder, ReadsASmallCodeInTheCornerOfAnHdFrame) {
    const std::string text = "owl_night_12.mp4";
    struct Corner {
        int x, y;
    };
    // The squares lie flush with the frame's edges, so on those sides only the code's own quiet
    // zone surrounds it.
    for (Corner c : {Corner{0, 0}, Corner{1280 - 200, 720 - 200}, Corner{1280 - 200, 0}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const Texture frame = FrameWithCode(text, 1280, 720, c.x, c.y, 200);
        const auto decoded = DecodeTexture(frame);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, text);
    }
}

TEST(QrDecoder, ReportsInputItCannotDecodeAsAnError) {
    QrDecoder decoder;
    std::string error;
    EXPECT_FALSE(decoder.Decode(nullptr, 10, 10, &error).has_value());
    EXPECT_FALSE(error.empty());

    std::vector<std::uint8_t> pixels(10 * 10 * 4, 255);
    // Cleared before the next call, so that a message left by the previous one cannot satisfy the
    // check.
    error.clear();
    EXPECT_FALSE(decoder.Decode(pixels.data(), 0, 10, &error).has_value());
    EXPECT_FALSE(error.empty());

    error.clear();
    // 11 x 10 pixels need 440 bytes and the vector holds 400. This overload takes the vector
    // itself, so the size can be compared; a bare pointer carries no length.
    EXPECT_FALSE(decoder.Decode(pixels, 11, 10, &error).has_value()) << "buffer smaller than the size";
    EXPECT_NE(error.find("bytes"), std::string::npos) << error;
}

TEST(QrDecoder, OneDecoderServesSeveralThreadsAtOnce) {
    const QrDecoder decoder;
    const Texture a = FrameWithCode("first.mp4", 480, 360, 40, 40, 240);
    const Texture b = FrameWithCode("second.mp4", 480, 360, 200, 100, 240);
    // The one object the threads write to in common, hence atomic; the decoder and both textures
    // are const.
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            const Texture& t = (i % 2) ? b : a;
            const std::string expected = (i % 2) ? "second.mp4" : "first.mp4";
            for (int k = 0; k < 3; ++k)
                if (decoder.Decode(t.Pixels(), t.Width(), t.Height()) == expected)
                    ++right;
        });
    for (auto& t : threads)
        t.join();
    // Four threads with three decodes each.
    EXPECT_EQ(right.load(), 12);
}

TEST(QrEncoder, MakesASquareCodeWithAQuietZone) {
    std::string error;
    const Texture code = QrEncoder::EncodeRgba("fox_forest_01.mp4", 300, &error);
    ASSERT_FALSE(code.IsEmpty()) << error;
    EXPECT_EQ(code.Width(), code.Height());
    EXPECT_GE(code.Width(), 300);
    // A 21-module code (version 1 or 2 fits this text) in 300 pixels has
    // modules of at least 8 pixels: four of them are at least 32 pixels.
    const auto& px = code.Pixels();
    for (int i = 0; i < code.Width(); ++i)
        for (int band = 0; band < 20; ++band) {
            // top walks along row `band` and left along column `band`, four bytes per pixel; only
            // the red byte is compared.
            const std::size_t top = (static_cast<std::size_t>(band) * code.Width() + i) * 4;
            const std::size_t left = (static_cast<std::size_t>(i) * code.Width() + band) * 4;
            ASSERT_EQ(px[top], 255) << "top quiet zone at " << i << "," << band;
            ASSERT_EQ(px[left], 255) << "left quiet zone at " << band << "," << i;
        }
    // Not blank: the finder pattern's corner is black.
    bool anyBlack = false;
    for (std::size_t i = 0; i < px.size(); i += 4)
        anyBlack = anyBlack || px[i] == 0;
    EXPECT_TRUE(anyBlack);
}

TEST(QrEncoder, RefusesTextTooLongForACode) {
    std::string error;
    // The largest QR code holds 2953 bytes, so this text fits no version. EncodeRgba answers with
    // an empty texture, EncodeTexture with null.
    const Texture code = QrEncoder::EncodeRgba(std::string(8000, 'x'), 200, &error);
    EXPECT_TRUE(code.IsEmpty());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(QrEncoder::EncodeTexture(std::string(8000, 'x'), 200), nullptr);
}

TEST(QrEncoder, ComposeTurnsClockwiseThenMirrors) {
    // A 2 x 3 picture whose pixels carry their index in the red channel.
    Texture image(2, 3);
    // Values run from 1 to 6, which leaves 0 to mark a frame pixel that was not painted over.
    for (int i = 0; i < 6; ++i) {
        image.MutablePixels()[i * 4] = static_cast<std::uint8_t>(i + 1);
        image.MutablePixels()[i * 4 + 3] = 255;
    }
    auto red = [](const Texture& t, int x, int y) { return t.Pixels()[(y * t.Width() + x) * 4]; };
    struct Case {
        eQuarterTurn turn;
        eMirror mirror;
        int w, h;
        std::vector<int> rows; // red of the result, row by row
    };
    // image:  1 2
    //         3 4
    //         5 6
    const std::vector<Case> cases = {
        {eQuarterTurn::None, eMirror::None, 2, 3, {1, 2, 3, 4, 5, 6}},
        {eQuarterTurn::Cw90, eMirror::None, 3, 2, {5, 3, 1, 6, 4, 2}},
        {eQuarterTurn::Cw180, eMirror::None, 2, 3, {6, 5, 4, 3, 2, 1}},
        {eQuarterTurn::Cw270, eMirror::None, 3, 2, {2, 4, 6, 1, 3, 5}},
        {eQuarterTurn::None, eMirror::Horizontal, 2, 3, {2, 1, 4, 3, 6, 5}},
        {eQuarterTurn::None, eMirror::Vertical, 2, 3, {5, 6, 3, 4, 1, 2}},
        {eQuarterTurn::Cw90, eMirror::Vertical, 3, 2, {6, 4, 2, 5, 3, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "turn " << static_cast<int>(c.turn) << " mirror " << static_cast<int>(c.mirror));
        // Cw90 reads the left column upwards as its first row: 5 3 1, then 6 4 2. Mirroring
        // vertically afterwards swaps the rows to 6 4 2, 5 3 1; mirroring first would give 1 3 5,
        // 2 4 6.
        const Texture out = QrEncoder::Transformed(image, c.turn, c.mirror);
        // The size is asserted first because red() does not check its coordinates.
        ASSERT_EQ(out.Width(), c.w);
        ASSERT_EQ(out.Height(), c.h);
        std::vector<int> got;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                got.push_back(red(out, x, y));
        EXPECT_EQ(got, c.rows);
    }

    // Pasting at an offset cuts off what falls outside the frame.
    Texture frame(3, 3);
    // Only the image's left column at rows 1 and 2 lands inside: its second column would be at x =
    // 3 and its third row at y = 3.
    QrEncoder::ComposeRgba(frame, image, 2, 1);
    EXPECT_EQ(red(frame, 2, 1), 1);
    EXPECT_EQ(red(frame, 2, 2), 3);
    EXPECT_EQ(red(frame, 0, 0), 0);
}
