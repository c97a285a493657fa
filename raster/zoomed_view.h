// Showing a 24-bit raster at any scale: a pyramid of halved copies kept up
// to date band by band, and the drawing of one part of the scaled raster
// from it. A screen pixel of a view far below natural size then reads a few
// pixels of a halved copy instead of the thousands it covers in the raster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "raster/dib.h"

namespace tsx {

/// Halved copies of a raster: level k (from 1) is the raster reduced 2^k
/// times on each axis, each pixel the rounded mean of the up to 2 x 2 pixels
/// of the level above that it covers. Rows of the raster that changed are
/// marked stale and brought up to date in slices. Not thread-safe.
class RasterPyramid {
public:
    struct Level {
        int width = 0, height = 0;
        std::vector<uint8_t> pixels; // blue, green, red; rows of width * 3 bytes
        const uint8_t* row(int y) const { return pixels.data() + size_t(y) * size_t(width) * 3; }
    };

    /// Takes the shape of a raster of width x height with as many levels as
    /// it takes to bring its longer side to smallestSide or less; every row
    /// is stale. Out of memory leaves the pyramid empty and raises.
    void reset(int width, int height, int smallestSide = 64);
    void clear();
    bool empty() const { return m_levels.empty(); }
    bool shapedFor(int width, int height) const { return !empty() && width == m_width && height == m_height; }
    /// The number of halved levels, level 1 to levelCount().
    int levelCount() const { return int(m_levels.size()); }
    const Level& level(int k) const { return m_levels[size_t(k - 1)]; }

    /// Rows [first, end) of the raster changed.
    void invalidateRows(int first, int end);
    /// Brings stale rows up to date from the raster (of the pyramid's
    /// shape), about maxRows raster rows at a time; true when none is left.
    bool refresh(const TDIB& raster, int maxRows);
    bool stale() const { return !m_stale.empty(); }
    /// Whether every level is up to date for raster rows [first, end).
    bool rowsCurrent(int first, int end) const;

private:
    void rebuild(const TDIB& raster, int first, int end);

    int m_width = 0, m_height = 0;
    std::vector<Level> m_levels;
    std::vector<std::pair<int, int>> m_stale; // sorted, disjoint raster row ranges
};

/// The part of a raster scaled by `scale` (screen pixels per raster pixel)
/// whose top-left screen pixel is (left, top), width x height screen pixels,
/// written as 0xffRRGGBB words. Screen pixel X covers raster columns
/// [X / scale, (X + 1) / scale). At a scale of 1 and above a pixel takes the
/// raster pixel its left edge lies in; below 1 it takes the mean of the
/// pixels it covers, read from the pyramid level of the next larger size
/// (the raster itself above one half). Rows the pyramid does not yet hold
/// take the nearest raster pixel instead. Pixels past the raster's scaled
/// size repeat its last column or row.
void drawZoomed(const TDIB& raster, const RasterPyramid* pyramid, double scale, int left, int top, int width,
    int height, uint32_t* out, std::ptrdiff_t outStride);

/// The pyramid level drawZoomed reads at this scale: 0 for the raster
/// itself, otherwise the largest k with 2^k <= 1 / scale, at most levels.
int zoomLevelFor(double scale, int levels);

} // namespace tsx
