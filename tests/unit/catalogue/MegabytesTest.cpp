// Byte counts in megabytes, as the download questions show them.

#include "catalogue/DataDownloader.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(MegabytesTest, ConvertsInSinglePrecisionAndTruncatesToTheShownSize) {
    struct Case {
        std::int64_t bytes;
        double megabytes;
        std::int32_t shown; // the size the question passes on
    };
    const Case cases[] = {
        {0, 0.0, 0},
        {1048575, 0.99999904632568359375, 0}, // one byte short of a megabyte: no size
        {1048576, 1.0, 1},
        {1572864, 1.5, 1},
        {15 * 1048576LL, 15.0, 15},
        {-1, -0.00000095367431640625, 0}, // a failed size query
        {1LL << 40, 1048576.0, 1048576},
    };
    for (const Case& c : cases) {
        const double mb = DataDownloader::ConvertBytesToMegabytes(c.bytes);
        EXPECT_DOUBLE_EQ(mb, c.megabytes) << c.bytes;
        EXPECT_EQ(static_cast<std::int32_t>(mb), c.shown) << c.bytes;
    }
    // Single precision: 2^24 + 1 bytes round to 2^24 before the division.
    EXPECT_EQ(DataDownloader::ConvertBytesToMegabytes((1LL << 24) + 1), 16.0);
}
