/*
 * Encodes generated pictures as PNG and JPEG, decodes them again and checks size, colours, limits
 * and the handling of bad input. The PNG round trip is compared exactly, while the JPEG one is
 * judged by average error because the format is lossy. Pattern supplies pictures whose red grows
 * to the right and green downwards, so a few sampled pixels reveal a flipped or wrongly scaled
 * result.
 */
#include "engine/io/ImageCodec.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace engine;

namespace {

// A smooth gradient with a few hard blocks: JPEG-friendly, easy to compare.
Texture Pattern(int w, int h, bool withAlpha) {
    Texture t(w, h);
    auto& px = t.MutablePixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Four bytes per pixel, with rows packed one after another. In a picture 67 wide,
            // pixel (2, 1) starts at (67 + 2) * 4 = 276. The cast comes first so that the product
            // is not computed as int.
            auto* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            // Goes from 0 in the first column to 255 in the last. Both sides must be at least 2,
            // since w - 1 and h - 1 are divisors.
            p[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
            // Blocks of 16 x 16 pixels: (20, 5) gives 1 + 0, which is odd, so 200; (20, 20) gives
            // 1 + 1, which is even, so 40.
            p[2] = (x / 16 + y / 16) % 2 ? 200 : 40;
            p[3] = withAlpha ? static_cast<std::uint8_t>((x + y) % 256) : 255;
        }
    return t;
}

// Averages the absolute difference over red, green and blue and leaves alpha out. Both textures
// need the same size, because the length of the first one sets the indexes for both.
double MeanColourError(const Texture& a, const Texture& b) {
    double sum = 0;
    const auto& pa = a.Pixels();
    const auto& pb = b.Pixels();
    for (std::size_t i = 0; i < pa.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            sum += std::abs(int(pa[i + c]) - int(pb[i + c]));
    // The number of colour values: 96 x 64 pixels are 24576 bytes, and 24576 / 4 * 3 = 18432.
    return sum / (pa.size() / 4 * 3);
}

} // namespace

TEST(ImageCodecTest, PngRoundTripIsExactIncludingAlpha) {
    const Texture src = Pattern(67, 41, true);
    const auto png = ImageCodec::EncodePng(src);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(ImageCodec::DetectFormat(png), eImageFormat::Png);
    auto img = ImageCodec::DecodeImage(png);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 67);
    EXPECT_EQ(img->height, 41);
    // Pixel (0, 0) has alpha 0 but blue 40, so equality also requires that colour survives under
    // full transparency.
    EXPECT_EQ(img->rgba, src.Pixels());
}

TEST(ImageCodecTest, JpegRoundTripKeepsSizeOrientationAndColours) {
    const Texture src = Pattern(96, 64, false);
    const auto jpeg = ImageCodec::EncodeJpeg(src); // quality 75
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(ImageCodec::DetectFormat(jpeg), eImageFormat::Jpeg);
    Texture out(1, 1);
    ASSERT_TRUE(ImageCodec::LoadImageIntoTexture(out, jpeg));
    EXPECT_EQ(out.Width(), 96);
    EXPECT_EQ(out.Height(), 64);
    // Compression shifts single values, so the mean is tested. A mirrored picture would be far
    // over this bound, with the error of a whole gradient.
    EXPECT_LT(MeanColourError(src, out), 6.0);
    // Rows run top to bottom: green grows downwards in the pattern.
    EXPECT_LT(out.Pixels()[1], 30);
    // Green in the first column of the last row: 63 rows of 96 pixels, four bytes each, plus 1.
    // The pattern has 255 there.
    EXPECT_GT(out.Pixels()[(63 * 96) * 4 + 1], 225);
    // JPEG stores no alpha, so the decoder has to fill in 255. ASSERT stops at the first wrong
    // pixel instead of reporting thousands.
    for (std::size_t i = 3; i < out.Pixels().size(); i += 4)
        ASSERT_EQ(out.Pixels()[i], 255);
}

TEST(ImageCodecTest, QualityChangesTheEncoding) {
    const Texture src = Pattern(128, 128, false);
    const auto q75 = ImageCodec::EncodeJpeg(src);
    const auto q75again = ImageCodec::EncodeJpeg(src, 75);
    const auto q20 = ImageCodec::EncodeJpeg(src, 20);
    const auto q95 = ImageCodec::EncodeJpeg(src, 95);
    // Equal bytes show that 75 is the default and that encoding the same picture twice gives the
    // same result.
    EXPECT_EQ(q75, q75again);
    EXPECT_LT(q20.size(), q75.size());
    EXPECT_LT(q75.size(), q95.size());
}

TEST(ImageCodecTest, UnreadableBytesLeaveTheTextureAsItWas) {
    const Texture src = Pattern(32, 32, false);
    auto png = ImageCodec::EncodePng(src);
    auto jpeg = ImageCodec::EncodeJpeg(src);
    // The first half still begins with the PNG signature, so a check of the signature alone would
    // let it through.
    std::vector<std::uint8_t> truncatedPng(png.begin(), png.begin() + png.size() / 2);
    std::vector<std::uint8_t> jpegHeaderOnly(jpeg.begin(), jpeg.begin() + 20);
    const std::vector<std::vector<std::uint8_t>> bad = {{},
                                                        {'h', 'e', 'l', 'l', 'o'},
                                                        truncatedPng,
                                                        jpegHeaderOnly,
                                                        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}};
    for (const auto& bytes : bad) {
        Texture t(1, 1);
        t.MutablePixels()[0] = 9;
        // Read after MutablePixels, so a change made by that call cannot be mistaken for one made
        // by the failed load.
        const auto version = t.Version();
        EXPECT_FALSE(ImageCodec::LoadImageIntoTexture(t, bytes)) << bytes.size() << " bytes";
        EXPECT_EQ(t.Width(), 1);
        EXPECT_EQ(t.Pixels()[0], 9);
        EXPECT_EQ(t.Version(), version);
    }
}

TEST(ImageCodecTest, LoadingResizesAndBumpsTheVersion) {
    Texture t(1, 1);
    const auto version = t.Version();
    ASSERT_TRUE(ImageCodec::LoadImageIntoTexture(t, ImageCodec::EncodePng(Pattern(20, 10, true))));
    EXPECT_EQ(t.Width(), 20);
    EXPECT_EQ(t.Height(), 10);
    EXPECT_GT(t.Version(), version);
}

TEST(ImageCodecTest, EmptyTexturesEncodeToNothing) {
    Texture empty;
    // The encoders have no separate error value here: an empty result means that there is no
    // image.
    EXPECT_TRUE(ImageCodec::EncodePng(empty).empty());
    EXPECT_TRUE(ImageCodec::EncodeJpeg(empty).empty());
}

TEST(ImageCodecTest, OversizedImagesAreRefused) {
    // A valid PNG header announcing 20000 x 1 pixels.
    const int w = ImageCodec::kMaxImageSide + 1;
    // A single row keeps the memory small while its width is one over the limit for a side.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * 4, 128);
    const auto png = ImageCodec::EncodePng(w, 1, rgba);
    // The encoder accepts this width, so the refusal below comes from the decoder.
    ASSERT_FALSE(png.empty());
    EXPECT_FALSE(ImageCodec::DecodeImage(png).has_value());
}

TEST(ImageCodecTest, HeadersTellTheDeclaredSizeWithoutDecoding) {
    EXPECT_EQ(ImageCodec::ReadSize(ImageCodec::EncodePng(Pattern(67, 41, true))), (ImageSize{67, 41}));
    EXPECT_EQ(ImageCodec::ReadSize(ImageCodec::EncodeJpeg(Pattern(96, 64, false))), (ImageSize{96, 64}));
    EXPECT_FALSE(ImageCodec::ReadSize(std::vector<std::uint8_t>{'x', 'y'}));
    // Wider than the decoder takes, and still told.
    const int w = ImageCodec::kMaxImageSide + 1;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * 4, 128);
    EXPECT_EQ(ImageCodec::ReadSize(ImageCodec::EncodePng(w, 1, rgba)), (ImageSize{w, 1}));
}

TEST(ImageCodecTest, ACallersBoundRefusesLargerPictures) {
    const auto png = ImageCodec::EncodePng(Pattern(300, 20, false));
    const auto jpeg = ImageCodec::EncodeJpeg(Pattern(300, 20, false));
    // Pointers, because an initializer list of the vectors themselves would copy them.
    for (const auto* bytes : {&png, &jpeg}) {
        // The longer side is 300, so 299 is one too few and 300 just enough: the bound is
        // inclusive.
        EXPECT_FALSE(ImageCodec::DecodeImage(*bytes, {.maxSide = 299}));
        EXPECT_TRUE(ImageCodec::DecodeImage(*bytes, {.maxSide = 300}));
    }
}

TEST(ImageCodecTest, PicturesComeShrunkToFitTheirBoundsAndNeverEnlarged) {
    struct Case {
        int w, h;
        // A 0 leaves that side without a bound.
        ImageSize fit;
        // The smaller of the two side ratios sets the scale, and it never exceeds 1. For 800 x 400
        // in 272 x 312 that is 272 / 800 = 0.34, giving 272 x 136; for 300 x 900 it is 312 / 900,
        // giving 104 x 312.
        ImageSize expected;
    };
    const Case cases[] = {
        {800, 400, {272, 312}, {272, 136}}, // bound by width
        {300, 900, {272, 312}, {104, 312}}, // by height
        {100, 50, {272, 312}, {100, 50}},   // smaller already
        {640, 480, {0, 240}, {320, 240}},   // one side free
        {640, 480, {}, {640, 480}},         // no bound
    };
    for (const Case& c : cases) {
        const Texture src = Pattern(c.w, c.h, false);
        for (const auto& bytes : {ImageCodec::EncodePng(src), ImageCodec::EncodeJpeg(src, 95)}) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) +
                         (ImageCodec::DetectFormat(bytes) == eImageFormat::Png ? " png" : " jpeg"));
            auto img = ImageCodec::DecodeImage(bytes, {.fitWithin = c.fit});
            ASSERT_TRUE(img);
            EXPECT_EQ(img->width, c.expected.width);
            EXPECT_EQ(img->height, c.expected.height);
            // Has to hold before the samples are read, because px computes its offsets from width
            // and height.
            ASSERT_EQ(img->rgba.size(), static_cast<std::size_t>(img->width) * img->height * 4);
            // Still the same picture: red grows to the right, green downwards.
            const auto px = [&](int x, int y) {
                return &img->rgba[(static_cast<std::size_t>(y) * img->width + x) * 4];
            };
            // The samples lie one pixel inside the edges, and the bounds leave room for scaling
            // and JPEG loss. In the 100 x 50 case the pattern has red 255 / 99 = 2 and green 255 /
            // 49 = 5 at (1, 1).
            EXPECT_LT(px(1, 1)[0], 40);
            EXPECT_GT(px(img->width - 2, 1)[0], 215);
            EXPECT_LT(px(1, 1)[1], 40);
            EXPECT_GT(px(1, img->height - 2)[1], 215);
        }
    }
}
