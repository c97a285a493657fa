// The scaled drawing of the main view and the halved copies it reads below
// natural size.

#include "raster/zoomed_view.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "raster_test_support.h"

namespace tsx {
namespace {

using test::noise;

std::vector<uint32_t> draw(
    const TDIB& raster, const RasterPyramid* pyramid, double scale, int left, int top, int width, int height)
{
    std::vector<uint32_t> out(size_t(width) * size_t(height), 0);
    drawZoomed(raster, pyramid, scale, left, top, width, height, out.data(), width);
    return out;
}

uint32_t wordAt(const TDIB& raster, int x, int y)
{
    const uint8_t* p = raster.ScanLine(y) + x * 3;
    return 0xff000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

RasterPyramid builtFor(const TDIB& raster)
{
    RasterPyramid pyramid;
    pyramid.reset(raster.Width(), raster.Height(), 4);
    pyramid.refresh(raster, raster.Height());
    return pyramid;
}

TEST(ZoomedView, NaturalSizeAndEnlargementCopyRasterPixels)
{
    const TDIB raster = noise(37, 23, 1);
    const std::vector<uint32_t> same = draw(raster, nullptr, 1.0, 0, 0, 37, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(same[size_t(y) * 37 + size_t(x)], wordAt(raster, x, y)) << x << ", " << y;
    // at 300 % screen pixel X shows raster pixel X / 3, also in a part that
    // starts inside a raster pixel
    const std::vector<uint32_t> big = draw(raster, nullptr, 3.0, 5, 7, 40, 30);
    for (int j = 0; j < 30; ++j)
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(big[size_t(j) * 40 + size_t(i)], wordAt(raster, (5 + i) / 3, (7 + j) / 3));
    // past the scaled raster the last column and row repeat
    const std::vector<uint32_t> edge = draw(raster, nullptr, 2.0, 74, 46, 2, 2);
    EXPECT_EQ(edge[3], wordAt(raster, 36, 22));
}

TEST(ZoomedView, ReductionAveragesWhatEachScreenPixelCovers)
{
    // a pyramid built in slices holds the rounded means of 2 x 2 blocks,
    // level upon level; odd edges average what there is
    const TDIB raster = noise(301, 203, 2);
    RasterPyramid pyramid;
    pyramid.reset(301, 203, 4);
    ASSERT_EQ(pyramid.levelCount(), 7);
    int slices = 1;
    while (!pyramid.refresh(raster, 40))
        ++slices;
    EXPECT_EQ(slices, 2); // bands of 128 rows, whole rows of every level
    const RasterPyramid::Level& one = pyramid.level(1);
    ASSERT_EQ(one.width, 151);
    ASSERT_EQ(one.height, 102);
    for (int y = 0; y < one.height; ++y)
        for (int x = 0; x < one.width; ++x)
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0, n = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        if (2 * x + dx < 301 && 2 * y + dy < 203) {
                            sum += raster.ScanLine(2 * y + dy)[(2 * x + dx) * 3 + c];
                            ++n;
                        }
                ASSERT_EQ(one.row(y)[x * 3 + c], (sum + n / 2) / n) << x << ", " << y;
            }

    // at 25 % a screen pixel is the mean of a 4 x 4 block, within the
    // rounding of two halvings
    const std::vector<uint32_t> quarter = draw(raster, &pyramid, 0.25, 0, 0, 75, 50);
    for (int j = 0; j < 50; ++j)
        for (int i = 0; i < 75; ++i) {
            const uint32_t got = quarter[size_t(j) * 75 + size_t(i)];
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                for (int y = 4 * j; y < 4 * j + 4; ++y)
                    for (int x = 4 * i; x < 4 * i + 4; ++x)
                        sum += raster.ScanLine(y)[x * 3 + c];
                const int channel = int(got >> (8 * c) & 0xff);
                ASSERT_LE(std::abs(channel - int(sum) / 16), 1) << i << ", " << j;
            }
        }

    // between the halvings, a pixel of 30 % never strays from the range of
    // the raster pixels it covers
    const double scale = 0.3;
    const std::vector<uint32_t> odd = draw(raster, &pyramid, scale, 0, 0, 90, 60);
    for (int j = 0; j < 60; ++j)
        for (int i = 0; i < 90; ++i)
            for (int c = 0; c < 3; ++c) {
                int low = 255, high = 0;
                for (int y = int(j / scale); y < std::min(203, int(std::ceil((j + 1) / scale))); ++y)
                    for (int x = int(i / scale); x < std::min(301, int(std::ceil((i + 1) / scale))); ++x) {
                        low = std::min<int>(low, raster.ScanLine(y)[x * 3 + c]);
                        high = std::max<int>(high, raster.ScanLine(y)[x * 3 + c]);
                    }
                const int channel = int(odd[size_t(j) * 90 + size_t(i)] >> (8 * c) & 0xff);
                ASSERT_TRUE(channel >= low && channel <= high) << i << ", " << j;
            }
}

TEST(ZoomedView, APartDrawsAsTheSameRegionOfTheWhole)
{
    // the widget paints only what is exposed; pieces must join seamlessly
    const TDIB raster = noise(500, 300, 3);
    const RasterPyramid pyramid = builtFor(raster);
    for (const double scale : { 0.13, 0.5, 0.77, 1.0, 2.5 }) {
        const int width = int(std::ceil(500 * scale)), height = int(std::ceil(300 * scale));
        const std::vector<uint32_t> whole = draw(raster, &pyramid, scale, 0, 0, width, height);
        const int left = width / 3, top = height / 4, w = width / 2, h = height / 2;
        const std::vector<uint32_t> part = draw(raster, &pyramid, scale, left, top, w, h);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                ASSERT_EQ(part[size_t(j) * size_t(w) + size_t(i)],
                    whole[size_t(top + j) * size_t(width) + size_t(left + i)])
                    << scale << ": " << i << ", " << j;
    }
}

TEST(ZoomedView, ChangedRowsNeverShowTheirOldMeans)
{
    // rows a render has just put in are drawn from the raster until the
    // pyramid holds them, then from the pyramid
    TDIB raster = noise(256, 256, 4);
    RasterPyramid pyramid = builtFor(raster);
    const TDIB after = noise(256, 256, 5);
    for (int y = 64; y < 80; ++y)
        std::memcpy(raster.RowPointer(y), after.ScanLine(y), 256 * 3);
    pyramid.invalidateRows(64, 80);
    EXPECT_TRUE(pyramid.stale());
    EXPECT_FALSE(pyramid.rowsCurrent(70, 71));
    EXPECT_TRUE(pyramid.rowsCurrent(0, 64));

    const std::vector<uint32_t> meanwhile = draw(raster, &pyramid, 0.25, 0, 0, 64, 64);
    // screen row 17 covers raster rows 68..71: the nearest of them, new
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(meanwhile[17 * 64 + size_t(i)], wordAt(raster, std::min(255, int((i + 0.5) / 0.25)), 70));

    while (!pyramid.refresh(raster, 16)) { }
    const RasterPyramid fresh = builtFor(raster);
    EXPECT_EQ(draw(raster, &pyramid, 0.25, 0, 0, 64, 64), draw(raster, &fresh, 0.25, 0, 0, 64, 64));
    EXPECT_EQ(draw(raster, &pyramid, 0.1, 0, 0, 26, 26), draw(raster, &fresh, 0.1, 0, 0, 26, 26));
}

TEST(ZoomedView, StaleRangesMergeAndLevelsFollowTheScale)
{
    RasterPyramid pyramid;
    pyramid.reset(1000, 10, 64);
    pyramid.refresh(noise(1000, 10, 6), 1000);
    pyramid.invalidateRows(2, 4);
    pyramid.invalidateRows(7, 9);
    pyramid.invalidateRows(3, 8);
    EXPECT_FALSE(pyramid.rowsCurrent(2, 3));
    EXPECT_FALSE(pyramid.rowsCurrent(8, 9));
    EXPECT_TRUE(pyramid.rowsCurrent(0, 2));
    EXPECT_TRUE(pyramid.rowsCurrent(9, 10));
    // a pyramid for another shape is not read
    EXPECT_FALSE(pyramid.shapedFor(1000, 11));
    // a raster already small enough needs no level
    RasterPyramid none;
    none.reset(40, 30, 64);
    EXPECT_TRUE(none.empty());

    EXPECT_EQ(zoomLevelFor(1.0, 8), 0);
    EXPECT_EQ(zoomLevelFor(0.51, 8), 0);
    EXPECT_EQ(zoomLevelFor(0.5, 8), 1);
    EXPECT_EQ(zoomLevelFor(0.3, 8), 1);
    EXPECT_EQ(zoomLevelFor(0.25, 8), 2);
    EXPECT_EQ(zoomLevelFor(0.001, 3), 3);
}

} // namespace
} // namespace tsx
