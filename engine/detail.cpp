#include "engine/detail.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/mosaic_job.h"
#include "engine/placement_rules.h"
#include "engine/random.h"
#include "engine/render.h"
#include "raster/errors.h"

#ifdef __SSE2__
#include <xmmintrin.h>
#endif

namespace tsx {

namespace {

// The lightness weight of the detail distance, measured with bench_detail
// --quick (48 x 36 cells from 300 photograph-like pictures, 3 x 3 grid):
// SSIM at 4 px a cell 0.353, 0.405, 0.425, 0.453, 0.473 for weights 1, 2,
// 3, 4, 6, PSNR at 1 px a cell 45.3..45.9 dB throughout (the colour shift
// restores each cell's mean). Past 4 the gain per step halves while the
// colour of the sub-cells counts for ever less, so 4 it is.
constexpr float kDetailLightnessWeight = 4.0f;

double exactLinearFromSrgb(double v)
{
    v /= 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// A cell's colours take millions of conversions; a table, interpolated
// linearly at 1/16 of a level, is within 2e-6 of the curve.
double linearFromSrgb(double v)
{
    constexpr int kSteps = 16;
    static const std::vector<double> table = [] {
        std::vector<double> t(255 * kSteps + 2);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = exactLinearFromSrgb(double(i) / kSteps);
        return t;
    }();
    const double x = std::clamp(v, 0.0, 255.0) * kSteps;
    const size_t i = size_t(x);
    return table[i] + (table[i + 1] - table[i]) * (x - double(i));
}

double exactLabCurve(double t)
{
    constexpr double kDelta = 6.0 / 29.0;
    return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
}

// Tabled as the sRGB curve: within 1e-5 of the cube root above its linear
// toe; values past white (t a little over 1) take the curve itself.
double labCurve(double t)
{
    constexpr int kSteps = 8192;
    static const std::vector<double> table = [] {
        std::vector<double> v(kSteps + 2);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = exactLabCurve(double(i) / kSteps);
        return v;
    }();
    if (!(t >= 0 && t < 1))
        return exactLabCurve(t);
    const double x = t * kSteps;
    const size_t i = size_t(x);
    return table[i] + (table[i + 1] - table[i]) * (x - double(i));
}

// For each grid cell along one axis, the pixels it covers and how much of each.
struct Coverage {
    int first = 0;
    std::vector<double> weight;  // of pixels first, first + 1, ...
};

std::vector<Coverage> axisCoverage(double from, double to, int cells, int pixels)
{
    std::vector<Coverage> out(size_t(std::max(cells, 0)));
    const double step = (to - from) / cells;
    for (int g = 0; g < cells; ++g) {
        const double a = std::clamp(from + step * g, 0.0, double(pixels));
        const double b = std::clamp(g + 1 == cells ? to : from + step * (g + 1), 0.0, double(pixels));
        Coverage& c = out[size_t(g)];
        c.first = int(std::floor(a));
        for (int p = c.first; p < pixels && p < b; ++p)
            c.weight.push_back(std::min(b, double(p + 1)) - std::max(a, double(p)));
    }
    return out;
}

// Area averages of an nx × ny grid over area (blue, green, red rasters give
// red, green, blue results).
std::vector<double> averagesOver(const TDIB& raster, const std::vector<Coverage>& columns,
                                 const std::vector<Coverage>& rows)
{
    const int nx = int(columns.size()), ny = int(rows.size());
    std::vector<double> out(size_t(nx) * size_t(ny) * 3, 0.0);
    std::vector<double> rowSums(size_t(nx) * 3);
    for (int gy = 0; gy < ny; ++gy) {
        const Coverage& cy = rows[size_t(gy)];
        double* cellOut = &out[size_t(gy) * size_t(nx) * 3];
        double areaY = 0;
        for (size_t j = 0; j < cy.weight.size(); ++j) {
            const uint8_t* line = raster.ScanLine(cy.first + int(j));
            std::fill(rowSums.begin(), rowSums.end(), 0.0);
            for (int gx = 0; gx < nx; ++gx) {
                const Coverage& cx = columns[size_t(gx)];
                const uint8_t* p = line + size_t(cx.first) * 3;
                double r = 0, g = 0, b = 0;
                for (size_t i = 0; i < cx.weight.size(); ++i, p += 3) {
                    const double w = cx.weight[i];
                    b += w * p[0];
                    g += w * p[1];
                    r += w * p[2];
                }
                const double wy = cy.weight[j];
                cellOut[gx * 3 + 0] += wy * r;
                cellOut[gx * 3 + 1] += wy * g;
                cellOut[gx * 3 + 2] += wy * b;
            }
            areaY += cy.weight[j];
        }
        for (int gx = 0; gx < nx; ++gx) {
            double areaX = 0;
            for (double w : columns[size_t(gx)].weight)
                areaX += w;
            const double total = areaX * areaY;
            for (int ch = 0; ch < 3; ++ch)
                cellOut[gx * 3 + ch] = total > 0 ? cellOut[gx * 3 + ch] / total : 0.0;
        }
    }
    return out;
}

std::vector<double> gridAverages(const TDIB& raster, const AreaRect& area, int nx, int ny)
{
    if (raster.IsEmpty() || nx <= 0 || ny <= 0)
        return std::vector<double>(size_t(std::max(nx, 0)) * size_t(std::max(ny, 0)) * 3, 0.0);
    return averagesOver(raster, axisCoverage(area.left, area.right, nx, raster.Width()),
                        axisCoverage(area.top, area.bottom, ny, raster.Height()));
}

TDIB as24Bit(const TDIB& raster)
{
    TDIB copy = raster;
    if (!copy.IsEmpty() && copy.BitCount() != 24)
        copy.ChangeBitCount(24);
    return copy;
}

// Grids packed for the distance: lightness, a, b of every sub-cell in runs
// padded with zeros to whole groups of four (a padded lane adds sqrt(0)).
int paddedCells(int grid) { return (grid * grid + 3) / 4 * 4; }

void packGrid(const Lab* grid, int g2, int padded, float* out)
{
    for (int s = 0; s < padded; ++s) {
        const Lab c = s < g2 ? grid[s] : Lab{};
        out[s] = c.L;
        out[padded + s] = c.a;
        out[2 * padded + s] = c.b;
    }
}

// Four lanes summed apart and then together, in the same order with and
// without vector code, so both give the same bits.
float packedDistance(const float* p, const float* c, int padded)
{
#ifdef __SSE2__
    const __m128 weight = _mm_set1_ps(kDetailLightnessWeight);
    __m128 sum = _mm_setzero_ps();
    for (int s = 0; s < padded; s += 4) {
        const __m128 dl = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(p + s), _mm_loadu_ps(c + s)), weight);
        const __m128 da = _mm_sub_ps(_mm_loadu_ps(p + padded + s), _mm_loadu_ps(c + padded + s));
        const __m128 db = _mm_sub_ps(_mm_loadu_ps(p + 2 * padded + s), _mm_loadu_ps(c + 2 * padded + s));
        sum = _mm_add_ps(sum, _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dl, dl), _mm_mul_ps(da, da)),
                                                     _mm_mul_ps(db, db))));
    }
    alignas(16) float lane[4];
    _mm_store_ps(lane, sum);
#else
    float lane[4] = { 0, 0, 0, 0 };
    for (int s = 0; s < padded; ++s) {
        const float dl = (p[s] - c[s]) * kDetailLightnessWeight;
        const float da = p[padded + s] - c[padded + s], db = p[2 * padded + s] - c[2 * padded + s];
        lane[s % 4] += std::sqrt(dl * dl + da * da + db * db);
    }
#endif
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

constexpr float kNone = kNoCandidate<float>;

// The detail distance is bounded below by grid² times the weighted distance
// of the two grids' means (the triangle inequality), which is cheap: most
// pictures are passed over on it. The bound is shrunk a little so float
// rounding never passes over a picture that would have qualified.
constexpr float kBoundSlack = 0.999f;

void meansOf(const std::vector<Lab>& grids, size_t count, int g2, std::vector<float>& L, std::vector<float>& A,
             std::vector<float>& B)
{
    L.assign(count, 0);
    A.assign(count, 0);
    B.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        double l = 0, a = 0, b = 0;
        for (int k = 0; k < g2; ++k) {
            const Lab& c = grids[i * size_t(g2) + size_t(k)];
            l += c.L;
            a += c.a;
            b += c.b;
        }
        L[i] = float(l / g2) * kDetailLightnessWeight;
        A[i] = float(a / g2);
        B[i] = float(b / g2);
    }
}

// Pictures whose squared bound is below this may beat the worst candidate.
// The bound lies strictly below every distance above 0, so an equal bound
// loses, except at 0, where the index decides.
float boundLimit(float worst)
{
    if (worst == kNone)
        return kNone;
    return worst > 0 ? worst * worst : std::numeric_limits<float>::denorm_min();
}

}  // namespace

struct DetailDistance::Data {
    int n = 0;
    float boundScale = 1;
    std::vector<float> picL, picA, picB, cellL, cellA, cellB;
    std::vector<float> sortedL, sortedA, sortedB;
    std::vector<int> sortedIndex;
    int padded = 0;
    std::vector<float> packedPictures, packedCells;
    std::vector<uint8_t> taken;
    std::vector<float> bound;
    std::array<int, kCandidateSlots> hint{};
    int hintCount = 0;
    std::vector<uint32_t> offered;  // stamp once offered for the cell at hand
    uint32_t stamp = 0;

    float distance(size_t picture, size_t cell) const
    {
        const size_t stride = 3 * size_t(padded);
        return packedDistance(&packedPictures[picture * stride], &packedCells[cell * stride], padded);
    }

    // Squared lower bounds, times grid⁴, of one mean against many.
    void boundsTo(float l, float a, float b, const std::vector<float>& L, const std::vector<float>& A,
                  const std::vector<float>& B, size_t count)
    {
        float* out = bound.data();
        const float* pl = L.data();
        const float* pa = A.data();
        const float* pb = B.data();
        const float scale = boundScale;
        for (size_t i = 0; i < count; ++i) {
            const float dl = pl[i] - l, da = pa[i] - a, db = pb[i] - b;
            out[i] = scale * (dl * dl + da * da + db * db);
        }
    }
};

DetailDistance::DetailDistance(const DetailSignatures& pictures, int n, const CellDetail& cells)
    : m(std::make_unique<Data>())
{
    m->n = n;
    const int g2 = cells.grid * cells.grid;
    m->boundScale = float(g2) * float(g2) * kBoundSlack * kBoundSlack;
    meansOf(pictures.colours, size_t(n), g2, m->picL, m->picA, m->picB);
    // By lightness, in whole groups of four for the vector scan; the
    // padding names no picture.
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return m->picL[size_t(x)] < m->picL[size_t(y)]; });
    const size_t padded = (size_t(n) + 3) / 4 * 4 + 4;
    m->sortedL.assign(padded, 1e18f);
    m->sortedA.assign(padded, 1e18f);
    m->sortedB.assign(padded, 1e18f);
    m->sortedIndex.assign(padded, -1);
    for (size_t p = 0; p < size_t(n); ++p) {
        const size_t i = size_t(order[p]);
        m->sortedL[p] = m->picL[i];
        m->sortedA[p] = m->picA[i];
        m->sortedB[p] = m->picB[i];
        m->sortedIndex[p] = int(i);
    }
    const size_t cellCount = cells.colours.size() / size_t(std::max(g2, 1));
    meansOf(cells.colours, cellCount, g2, m->cellL, m->cellA, m->cellB);
    m->padded = paddedCells(cells.grid);
    const size_t stride = 3 * size_t(m->padded);
    m->packedPictures.resize(size_t(n) * stride);
    for (size_t i = 0; i < size_t(n); ++i)
        packGrid(&pictures.colours[i * size_t(g2)], g2, m->padded, &m->packedPictures[i * stride]);
    m->packedCells.resize(cellCount * stride);
    for (size_t k = 0; k < cellCount; ++k)
        packGrid(&cells.colours[k * size_t(g2)], g2, m->padded, &m->packedCells[k * stride]);
    m->taken.assign(cellCount, 0);
    m->bound.resize(std::max(size_t(n), cellCount));
    m->offered.assign(size_t(n), 0);
}

DetailDistance::~DetailDistance() = default;

size_t DetailDistance::cellCount() const { return m->taken.size(); }

int DetailDistance::nearestFreeCell(int picture)
{
    const size_t i = size_t(picture), cellCount = m->taken.size();
    m->boundsTo(m->picL[i], m->picA[i], m->picB[i], m->cellL, m->cellA, m->cellB, cellCount);
    float best = kNone;
    size_t bestCell = cellCount;
    for (size_t k = 0; k < cellCount; ++k) {
        if (m->taken[k] || !(m->bound[k] < best * best))
            continue;
        const float d = m->distance(i, k);
        if (d < best) {
            best = d;
            bestCell = k;
        }
    }
    return bestCell < cellCount ? int(bestCell) : -1;
}

void DetailDistance::take(size_t cell) { m->taken[cell] = 1; }

void DetailDistance::ranked(const int* pictures, int count)
{
    m->hintCount = count;
    std::copy(pictures, pictures + count, m->hint.begin());
}

// Offers every eligible picture that can rank among the slots. The ranking
// does not depend on the order of the offers, so the previous cell's
// candidates go first: neighbouring cells look alike, and the list is then
// nearly final before the scan, which passes over most pictures on their
// bound alone.
template <class Slots>
void DetailDistance::collect(size_t cell, const Eligibility& eligibility, Slots& slots)
{
    static_assert(Slots::kTiesByIndex, "the bound scan offers out of index order");
    Data& d = *m;
    ++d.stamp;
    for (int h = 0; h < d.hintCount; ++h) {
        const int i = d.hint[size_t(h)];
        if (d.offered[size_t(i)] == d.stamp || !eligibility.allows(i))
            continue;
        d.offered[size_t(i)] = d.stamp;
        const float dist = d.distance(size_t(i), cell);
        if (slots.beats(i, dist))
            slots.offer(i, dist);
    }
    const float cl = d.cellL[cell], ca = d.cellA[cell], cb = d.cellB[cell];
    float limit = boundLimit(slots.worst());
    auto consider = [&](int i) {
        if (d.offered[size_t(i)] == d.stamp || !eligibility.allows(i))
            return;
        const float dist = d.distance(size_t(i), cell);
        if (slots.beats(i, dist)) {
            slots.offer(i, dist);
            limit = boundLimit(slots.worst());
        }
    };
    // Pictures sorted by lightness: only those within the limit's reach of
    // the cell's lightness can qualify, the rest are not looked at.
    size_t from = 0, to = size_t(d.n);
    if (limit != kNone) {
        const float reach = std::sqrt(limit / d.boundScale);
        const auto first = d.sortedL.begin(), last = d.sortedL.begin() + d.n;
        from = size_t(std::lower_bound(first, last, cl - reach) - first);
        to = size_t(std::upper_bound(first, last, cl + reach) - first);
    }
    const float* pl = d.sortedL.data();
    const float* pa = d.sortedA.data();
    const float* pb = d.sortedB.data();
#ifdef __SSE2__
    const __m128 vl = _mm_set1_ps(cl), va = _mm_set1_ps(ca), vb = _mm_set1_ps(cb);
    const __m128 scale = _mm_set1_ps(d.boundScale);
    for (size_t g = from / 4 * 4; g < to; g += 4) {
        const __m128 dl = _mm_sub_ps(_mm_loadu_ps(pl + g), vl);
        const __m128 da = _mm_sub_ps(_mm_loadu_ps(pa + g), va);
        const __m128 db = _mm_sub_ps(_mm_loadu_ps(pb + g), vb);
        const __m128 q = _mm_mul_ps(
            scale, _mm_add_ps(_mm_add_ps(_mm_mul_ps(dl, dl), _mm_mul_ps(da, da)), _mm_mul_ps(db, db)));
        int lanes = _mm_movemask_ps(_mm_cmplt_ps(q, _mm_set1_ps(limit)));
        if (lanes == 0)
            continue;
        alignas(16) float bound[4];
        _mm_store_ps(bound, q);
        for (; lanes != 0; lanes &= lanes - 1) {
            const int k = std::countr_zero(unsigned(lanes));
            const int i = d.sortedIndex[g + size_t(k)];
            if (i >= 0 && bound[k] < limit)  // the limit may have fallen since
                consider(i);
        }
    }
#else
    for (size_t p = from; p < to; ++p) {
        const float dl = pl[p] - cl, da = pa[p] - ca, db = pb[p] - cb;
        if (d.boundScale * (dl * dl + da * da + db * db) < limit)
            consider(d.sortedIndex[p]);
    }
#endif
}

template void DetailDistance::collect(size_t, const Eligibility&, CandidateSlots<float, TieOrder::Index>&);
template void DetailDistance::collect(size_t, const Eligibility&, NearestPictures<float>&);
template void DetailDistance::collect(size_t, const Eligibility&, PricedPictures<float>&);


Lab labFromRgb(double red, double green, double blue)
{
    const double r = linearFromSrgb(red), g = linearFromSrgb(green), b = linearFromSrgb(blue);
    // sRGB primaries, D65 white
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const double fx = labCurve(x), fy = labCurve(y), fz = labCurve(z);
    return Lab{ float(116 * fy - 16), float(500 * (fx - fy)), float(200 * (fy - fz)) };
}

std::vector<double> gridAverages(const TDIB& raster, const AreaRect& area, int n)
{
    return gridAverages(as24Bit(raster), area, n, n);
}

void appendDetailSignature(DetailSignatures& out, const TDIB& picture, int cellWidth, int cellHeight,
                           bool stretchCells)
{
    const int n = out.grid;
    if (picture.IsEmpty()) {
        out.colours.insert(out.colours.end(), size_t(n * n), labFromRgb(0, 0, 0));
        return;
    }
    const TDIB raster = as24Bit(picture);
    const TRect from = cellSourceRect(raster.Width(), raster.Height(), cellWidth, cellHeight, stretchCells);
    const std::vector<double> rgb =
        gridAverages(raster, AreaRect{ double(from.Left), double(from.Top), double(from.Right), double(from.Bottom) },
                     n, n);
    for (int k = 0; k < n * n; ++k)
        out.colours.push_back(labFromRgb(rgb[size_t(k) * 3], rgb[size_t(k) * 3 + 1], rgb[size_t(k) * 3 + 2]));
}

CellDetail computeCellDetail(const TDIB& source, int rows, int cols, int grid, int redAdjust, int greenAdjust,
                             int blueAdjust, bool mono)
{
    CellDetail out;
    out.grid = grid;
    out.rows = rows;
    out.cols = cols;
    const size_t cells = size_t(rows) * size_t(cols);
    const int g2 = grid * grid;
    out.colours.resize(cells * size_t(g2));
    out.meanBgr.assign(cells * 3, 0);
    TDIB adjusted = as24Bit(source);
    if (!adjusted.IsEmpty() && (redAdjust != 0 || greenAdjust != 0 || blueAdjust != 0 || mono))
        adjustColours(adjusted, redAdjust, greenAdjust, blueAdjust, mono);  // writes a copy
    // a band of one cell row at a time keeps the averages small
    const int nx = cols * grid;
    const double bandHeight = adjusted.IsEmpty() ? 0 : double(adjusted.Height()) / rows;
    const std::vector<Coverage> columns =
        adjusted.IsEmpty() ? std::vector<Coverage>{} : axisCoverage(0, adjusted.Width(), nx, adjusted.Width());
    for (int r = 0; r < rows; ++r) {
        const std::vector<double> rgb =
            adjusted.IsEmpty()
                ? std::vector<double>(size_t(nx) * size_t(grid) * 3, 0.0)
                : averagesOver(adjusted, columns,
                               axisCoverage(bandHeight * r, r + 1 == rows ? adjusted.Height() : bandHeight * (r + 1),
                                            grid, adjusted.Height()));
        for (int c = 0; c < cols; ++c) {
            const size_t cell = size_t(r) * size_t(cols) + size_t(c);
            double sum[3] = { 0, 0, 0 };
            for (int gy = 0; gy < grid; ++gy) {
                for (int gx = 0; gx < grid; ++gx) {
                    const double* px = &rgb[(size_t(gy) * size_t(nx) + size_t(c) * grid + size_t(gx)) * 3];
                    out.colours[cell * size_t(g2) + size_t(gy * grid + gx)] = labFromRgb(px[0], px[1], px[2]);
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += px[ch];
                }
            }
            for (int ch = 0; ch < 3; ++ch)
                out.meanBgr[cell * 3 + size_t(2 - ch)] = uint8_t(clampByte(int(std::lround(sum[ch] / g2))));
        }
    }
    return out;
}

float detailDistance(const DetailSignatures& pictures, size_t i, const CellDetail& cells, size_t k)
{
    const int g2 = cells.grid * cells.grid, padded = paddedCells(cells.grid);
    float p[3 * 16], c[3 * 16];
    packGrid(&pictures.colours[i * size_t(g2)], g2, padded, p);
    packGrid(&cells.colours[k * size_t(g2)], g2, padded, c);
    return packedDistance(p, c, padded);
}

void placeCellsByDetail(MosaicJob& job, Random& random, int imageCount, const DetailSignatures& pictures,
                        const CellDetail& cells)
{
    if (pictures.grid != cells.grid || pictures.count() < size_t(imageCount) || cells.rows != job.settings.rows ||
        cells.cols != job.settings.cols)
        throw EInvalidGraphicOperation("The detail colours do not match the pictures and cells");
    // the colour shift of a cell aims at its mean colour
    CellColours aim;
    for (size_t k = 0; k + 2 < cells.meanBgr.size(); k += 3)
        aim.push(cells.meanBgr[k + 2], cells.meanBgr[k + 1], cells.meanBgr[k]);
    DetailDistance distance(pictures, imageCount, cells);
    placeAllCells<TieOrder::Index>(job, random, imageCount, distance, aim);
}

}  // namespace tsx
