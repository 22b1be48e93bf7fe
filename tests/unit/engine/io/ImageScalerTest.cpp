#include "engine/io/ImageScaler.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace engine;

TEST(ImageScalerTest, FitKeepsTheAspectRatioWithinTheBounds) {
    struct Case {
        ImageSize size, bounds, expected;
    };
    const Case cases[] = {
        {{1000, 500}, {272, 312}, {272, 136}}, {{500, 1000}, {272, 312}, {156, 312}},
        {{272, 312}, {272, 312}, {272, 312}},  {{10, 10}, {272, 312}, {10, 10}}, // never enlarged
        {{4096, 1}, {272, 312}, {272, 1}},                                       // at least one pixel
        {{640, 480}, {0, 0}, {640, 480}},                                        // no bound
        {{640, 480}, {320, 0}, {320, 240}},                                      // one bound
        {{0, 10}, {272, 312}, {0, 0}}, // an empty picture stays empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageScaler::FitWithin(c.size, c.bounds), c.expected)
            << c.size.width << "x" << c.size.height << " in " << c.bounds.width << "x" << c.bounds.height;
}

TEST(ImageScalerTest, ShrinkingAveragesThePixelsItCovers) {
    // Alternating black and white columns: a half-size picture is grey, not
    // the black or white that sampling every other pixel would give.
    const ImageSize from{64, 32};
    std::vector<std::uint8_t> rgba(64 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            auto* p = &rgba[(static_cast<std::size_t>(y) * 64 + x) * 4];
            p[0] = p[1] = p[2] = x % 2 ? 255 : 0;
            p[3] = 255;
        }
    const auto out = ImageScaler::Scale(from, rgba, {32, 16});
    ASSERT_EQ(out.size(), 32u * 16 * 4);
    for (std::size_t i = 0; i < out.size(); i += 4) {
        EXPECT_NEAR(out[i], 128, 8) << i;
        EXPECT_EQ(out[i + 3], 255) << i;
    }
}

TEST(ImageScalerTest, TransparentPixelsDoNotDarkenTheirNeighbours) {
    // Left half opaque red, right half fully transparent black.
    const ImageSize from{40, 4};
    std::vector<std::uint8_t> rgba(40 * 4 * 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x) {
            auto* p = &rgba[(static_cast<std::size_t>(y) * 40 + x) * 4];
            p[0] = 255;
            p[3] = 255;
        }
    const auto out = ImageScaler::Scale(from, rgba, {10, 1});
    ASSERT_EQ(out.size(), 10u * 4);
    for (int x = 0; x < 10; ++x) {
        const auto* p = &out[static_cast<std::size_t>(x) * 4];
        if (p[3] > 16) { // a pixel with some coverage keeps the colour it covers
            EXPECT_GT(p[0], 240) << x;
        }
        EXPECT_LT(p[1], 8) << x;
    }
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[9 * 4 + 3], 0);
}

TEST(ImageScalerTest, BadInputGivesNothing) {
    std::vector<std::uint8_t> rgba(16, 255);
    EXPECT_TRUE(ImageScaler::Scale({4, 4}, rgba, {2, 2}).empty()); // too few pixels for 4 x 4
    EXPECT_TRUE(ImageScaler::Scale({2, 2}, rgba, {0, 1}).empty());
    EXPECT_TRUE(ImageScaler::Scale({0, 2}, rgba, {1, 1}).empty());
    EXPECT_EQ(ImageScaler::Scale({2, 2}, rgba, {2, 2}), rgba); // the same size: a copy
}
