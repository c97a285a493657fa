/*
 * Keeps a pyramid of halved 24-bit copies of a raster and draws scaled views from it. reset sizes
 * the levels and marks every row stale. invalidateRows merges changed row ranges into a sorted
 * stale list. refresh rebuilds one band of rows at a time through rebuild, which halves each level
 * from the one above it. drawZoomed takes the nearest pixels at scale 1 and above; below 1 it
 * reads the level zoomLevelFor picks and averages the one or two level pixels a screen pixel
 * covers on each axis, using the nearest raster pixel for rows that rowsCurrent reports stale.
 */
#include "raster/zoomed_view.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tsx {

namespace {

// One row of a level from the one or two rows above it that it halves.
void halveRow(const uint8_t* upper, const uint8_t* lower, int sourceWidth, uint8_t* out, int width)
{
    // Output pixel x reads source columns 2x and 2x+1; on an odd source width the last output
    // pixel has only column 2x, so pair is false and fewer values are summed.
    for (int x = 0; x < width; ++x, out += 3) {
        const int x0 = 2 * x;
        const bool pair = x0 + 1 < sourceWidth;
        const uint8_t* a = upper + size_t(x0) * 3;
        for (int c = 0; c < 3; ++c) {
            unsigned sum = a[c] + (pair ? a[c + 3] : 0u);
            if (lower) {
                const uint8_t* b = lower + size_t(x0) * 3;
                sum += b[c] + (pair ? b[c + 3] : 0u);
            }
            // shift is log2 of how many values were summed (1, 2 or 4), and adding half rounds to
            // nearest: four values summing to 10 give (10 + 2) >> 2 = 3, while a single value
            // passes through with shift 0.
            const unsigned shift = unsigned(pair) + unsigned(lower != nullptr);
            out[c] = uint8_t((sum + ((1u << shift) >> 1)) >> shift);
        }
    }
}

inline uint32_t word(const uint8_t* bgr)
{
    // Packs blue, green, red bytes into an opaque 0xffRRGGBB word; bgr[2] is red.
    return 0xff000000u | uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
}

// Screen pixel X of a raster of `size` pixels scaled by `scale` covers
// [floor(X / scale), end) with at least one pixel, inside the raster.
inline void coveredSpan(int64_t X, double scale, int size, int& first, int& end)
{
    // Example: scale 0.75 and X = 2 cover [2.67, 4), so first is 2 and end is 4, two pixels. A
    // screen pixel past the raster clamps to its last pixel, so the edge repeats.
    first = int(std::min<double>(size - 1, std::floor(double(X) / scale)));
    end = int(std::min<double>(size, std::floor(double(X + 1) / scale)));
    first = std::max(first, 0);
    // Guarantees at least one pixel, which matters for X left of the raster, where both floors are
    // negative.
    end = std::max(end, first + 1);
}

inline int nearestOf(int64_t X, double scale, int size, double centre)
{
    // centre 0 takes the pixel under the screen pixel's left edge, and 0.5 the pixel under its
    // centre: at scale 0.25, X = 3 gives pixel 12 or pixel 14. The clamp repeats the first or last
    // pixel outside the raster.
    return int(std::clamp<double>(std::floor((double(X) + centre) / scale), 0, size - 1));
}

} // namespace

void RasterPyramid::clear()
{
    m_levels.clear();
    m_stale.clear();
    m_width = m_height = 0;
}

void RasterPyramid::reset(int width, int height, int smallestSide)
{
    // Clearing first means that a raster too small for any level, or a failed allocation, leaves
    // nothing of an earlier shape.
    clear();
    if (width <= 0 || height <= 0)
        return;
    try {
        int w = width, h = height;
        // Each level rounds the halved sides up: 300 x 200 with smallestSide 64 gives 150 x 100,
        // 75 x 50 and 38 x 25, three levels. A raster no larger than smallestSide gets no levels.
        while (std::max(w, h) > std::max(1, smallestSide)) {
            w = (w + 1) / 2;
            h = (h + 1) / 2;
            Level level;
            level.width = w;
            level.height = h;
            level.pixels.resize(size_t(w) * size_t(h) * 3);
            m_levels.push_back(std::move(level));
        }
    } catch (const std::bad_alloc&) {
        clear();
        throw;
    }
    // With no levels the size stays 0, so shapedFor is false and drawZoomed reads the raster
    // itself.
    if (m_levels.empty())
        return;
    m_width = width;
    m_height = height;
    m_stale.push_back({ 0, height });
}

void RasterPyramid::invalidateRows(int first, int end)
{
    first = std::max(first, 0);
    end = std::min(end, m_height);
    if (empty() || first >= end)
        return;
    std::vector<std::pair<int, int>> merged;
    merged.reserve(m_stale.size() + 1);
    bool placed = false;
    // Ranges that end before first or start after end are kept. Any range that overlaps or touches
    // [first, end) is absorbed into it, so the list stays sorted and disjoint: stale [0,10) and
    // [20,30) plus [10,20) become [0,30).
    for (const auto& range : m_stale) {
        if (range.second < first) {
            merged.push_back(range);
        } else if (range.first > end) {
            if (!placed) {
                merged.push_back({ first, end });
                placed = true;
            }
            merged.push_back(range);
        } else {
            first = std::min(first, range.first);
            end = std::max(end, range.second);
        }
    }
    // The new range goes last when no kept range starts after it.
    if (!placed)
        merged.push_back({ first, end });
    m_stale = std::move(merged);
}

bool RasterPyramid::rowsCurrent(int first, int end) const
{
    // Ranges are half-open; with nothing stale, every query is current.
    for (const auto& range : m_stale)
        if (range.first < end && first < range.second)
            return false;
    return true;
}

bool RasterPyramid::refresh(const TDIB& raster, int maxRows)
{
    if (m_stale.empty())
        return true;
    // A raster of another shape or depth leaves the stale list untouched and returns false.
    if (raster.Width() != m_width || raster.Height() != m_height || raster.BitCount() != 24)
        return false;
    // A band that starts and ends on a multiple of 2^levels makes whole rows
    // of every level from its own raster rows alone.
    const int unit = 1 << levelCount();
    // Example with 3 levels (unit 8), stale front [13,100) and maxRows 20: first is 8, span 16,
    // wanted 24 and end 24, so rows 8 to 23 are rebuilt. A maxRows below unit still advances by
    // one unit, and only the height cap lets a band end off the grid.
    const int first = m_stale.front().first / unit * unit;
    const int span = std::max(unit, maxRows / unit * unit);
    const int wanted = std::min(m_stale.front().second, first + span);
    const int end = std::min(m_height, (wanted + unit - 1) / unit * unit);
    rebuild(raster, first, end);

    // Keeps only the parts of stale ranges outside the rebuilt band; a range wholly inside it
    // drops out.
    std::vector<std::pair<int, int>> left;
    for (const auto& range : m_stale) {
        if (range.first < first)
            left.push_back({ range.first, std::min(range.second, first) });
        if (range.second > end)
            left.push_back({ std::max(range.first, end), range.second });
    }
    m_stale = std::move(left);
    return m_stale.empty();
}

void RasterPyramid::rebuild(const TDIB& raster, int first, int end)
{
    int sourceWidth = m_width, sourceHeight = m_height;
    // Levels go in order, each reading the rows of the previous level that this same call has just
    // rewritten.
    for (int k = 1; k <= levelCount(); ++k) {
        Level& level = m_levels[size_t(k - 1)];
        // first is a multiple of 2^levels, so it halves exactly; end halves rounding up, capped at
        // the level's height. With height 100 the ends run 50, 25, 13.
        first /= 2;
        end = std::min(level.height, (end + 1) / 2);
        for (int y = first; y < end; ++y) {
            const int upper = 2 * y, lower = 2 * y + 1;
            const uint8_t* a = k == 1 ? raster.ScanLine(upper) : m_levels[size_t(k - 2)].row(upper);
            // An odd-height source's last row has no partner: on a 25-row level, output row 12
            // reads row 24 alone.
            const uint8_t* b = lower >= sourceHeight ? nullptr
                : k == 1                             ? raster.ScanLine(lower)
                                                     : m_levels[size_t(k - 2)].row(lower);
            halveRow(
                a, b, sourceWidth, level.pixels.data() + size_t(y) * size_t(level.width) * 3, level.width);
        }
        sourceWidth = level.width;
        sourceHeight = level.height;
    }
}

int zoomLevelFor(double scale, int levels)
{
    int k = 0;
    // Steps down while the next level would still be drawn at half size or smaller, so with enough
    // levels the chosen level's scale lies in (0.5, 1]. For example, scale 0.2 stops at k = 2 with
    // 0.8.
    while (k < levels && scale * double(int64_t(1) << (k + 1)) <= 1.0)
        ++k;
    return k;
}

void drawZoomed(const TDIB& raster, const RasterPyramid* pyramid, double scale, int left, int top, int width,
    int height, uint32_t* out, std::ptrdiff_t outStride)
{
    const int W = raster.Width(), H = raster.Height();
    // Nothing is written for an unusable raster or an empty area; !(scale > 0) also rejects NaN.
    if (W <= 0 || H <= 0 || raster.BitCount() != 24 || width <= 0 || height <= 0 || !(scale > 0))
        return;
    // Byte offset of each screen column's source pixel, computed once and used for every row.
    std::vector<int> column(size_t(width), 0);
    if (scale >= 1) {
        for (int i = 0; i < width; ++i)
            column[size_t(i)] = nearestOf(int64_t(left) + i, scale, W, 0) * 3;
        for (int j = 0; j < height; ++j) {
            const uint8_t* row = raster.ScanLine(nearestOf(int64_t(top) + j, scale, H, 0));
            // outStride counts uint32_t words, not bytes, because it is added to a uint32_t
            // pointer.
            uint32_t* line = out + j * outStride;
            for (int i = 0; i < width; ++i)
                line[i] = word(row + column[size_t(i)]);
        }
        return;
    }

    // A pyramid of another shape is ignored, and the raster is read directly as level 0.
    const bool usable = pyramid && pyramid->shapedFor(W, H);
    const int k = zoomLevelFor(scale, usable ? pyramid->levelCount() : 0);
    const int levelWidth = k == 0 ? W : pyramid->level(k).width;
    const int levelHeight = k == 0 ? H : pyramid->level(k).height;
    const double levelScale = scale * double(int64_t(1) << k);
    // without a level this small, a mean of two by two would stand for many
    // more pixels than it reads: the nearest pixel is the honest stand-in
    const bool averaged = levelScale > 0.5;
    // For each column: whether it averages two level pixels, and the nearest raster pixel used
    // when not averaging or when the level is stale.
    std::vector<uint8_t> pairs(size_t(width), 0);
    std::vector<int> nearest(size_t(width), 0);
    for (int i = 0; i < width; ++i) {
        int first = 0, end = 0;
        coveredSpan(int64_t(left) + i, levelScale, levelWidth, first, end);
        column[size_t(i)] = first * 3;
        // a screen pixel below natural size covers one or two level pixels
        pairs[size_t(i)] = end - first > 1;
        nearest[size_t(i)] = nearestOf(int64_t(left) + i, scale, W, 0.5) * 3;
    }
    for (int j = 0; j < height; ++j) {
        const int64_t Y = int64_t(top) + j;
        uint32_t* line = out + j * outStride;
        int first = 0, end = 0;
        coveredSpan(Y, levelScale, levelHeight, first, end);
        // Level rows [first, end) stand for raster rows [first << k, end << k), clipped to H: on
        // level 2, rows 5 and 6 need raster rows 20 to 27 to be current.
        if (!averaged
            || (k > 0
                && !pyramid->rowsCurrent(
                    int(int64_t(first) << k), int(std::min<int64_t>(H, int64_t(end) << k))))) {
            // not yet halved: the nearest pixel until it is
            const uint8_t* row = raster.ScanLine(nearestOf(Y, scale, H, 0.5));
            for (int i = 0; i < width; ++i)
                line[i] = word(row + nearest[size_t(i)]);
            continue;
        }
        const uint8_t* upper = k == 0 ? raster.ScanLine(first) : pyramid->level(k).row(first);
        // With levelScale above one half a screen pixel spans at most two level rows and columns,
        // and pair implies first + 1 < end <= level width, so the reads stay inside the level.
        const uint8_t* lower = end - first < 2 ? nullptr
            : k == 0                           ? raster.ScanLine(first + 1)
                                               : pyramid->level(k).row(first + 1);
        const unsigned rowShift = lower ? 1 : 0;
        for (int i = 0; i < width; ++i) {
            const uint8_t* a = upper + column[size_t(i)];
            const bool pair = pairs[size_t(i)];
            unsigned b = a[0], g = a[1], r = a[2];
            if (pair) {
                b += a[3];
                g += a[4];
                r += a[5];
            }
            if (lower) {
                const uint8_t* c = lower + column[size_t(i)];
                b += c[0];
                g += c[1];
                r += c[2];
                if (pair) {
                    b += c[3];
                    g += c[4];
                    r += c[5];
                }
            }
            // Same rounding as halveRow: a 2 x 2 block divides by 4 with 2 added first.
            const unsigned shift = rowShift + unsigned(pair);
            const unsigned half = (1u << shift) >> 1;
            line[i] = 0xff000000u | ((r + half) >> shift) << 16 | ((g + half) >> shift) << 8
                | ((b + half) >> shift);
        }
    }
}

} // namespace tsx
