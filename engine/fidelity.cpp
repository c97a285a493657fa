/*
 * Measures how well a placement and a drawn mosaic match their source. matchFigures reads only the
 * placement grid: the capped offset distances of occupied cells, their mean over the first and
 * last tenth of the rows, the number of distinct pictures, and how close copies of one picture
 * sit, found by searching square rings around each cell. structuralSimilarity and
 * peakSignalToNoise compare two equal-sized 24-bit rasters, SSIM on blurred luma and PSNR on raw
 * bytes. mosaicFidelity area-averages mosaic and source onto a common size before calling them,
 * and adjustedSource gives the source with the job's colour adjustments applied.
 */
#include "engine/fidelity.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "raster/errors.h"

namespace tsx {

namespace {

// Row-major luma, w × h values, from a 24-bit raster whose bytes run blue, green, red, weighted
// 0.114, 0.587 and 0.299 as in BT.601.
std::vector<double> luma(const TDIB& raster)
{
    const int w = raster.Width(), h = raster.Height();
    std::vector<double> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = raster.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3)
            out[size_t(y) * size_t(w) + size_t(x)] = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
    }
    return out;
}

// Separable Gaussian blur with the window cut at the edges and renormalised.
std::vector<double> blur(const std::vector<double>& in, int w, int h)
{
    // Radius 5 gives the 11-tap window, and sigma 1.5 sits in the exponent below; the weights are
    // not normalised here because each output divides by the sum of the weights it used.
    constexpr int kRadius = 5;
    double kernel[2 * kRadius + 1];
    for (int k = -kRadius; k <= kRadius; ++k)
        kernel[k + kRadius] = std::exp(-double(k * k) / (2 * 1.5 * 1.5));
    auto pass = [&](const std::vector<double>& src, bool horizontal) {
        std::vector<double> dst(src.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0, weight = 0;
                for (int k = -kRadius; k <= kRadius; ++k) {
                    const int xx = horizontal ? x + k : x, yy = horizontal ? y : y + k;
                    // Taps outside the raster are dropped and weight sums only the taps used, so
                    // an edge pixel is not pulled towards zero by a missing border.
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h)
                        continue;
                    sum += kernel[k + kRadius] * src[size_t(yy) * size_t(w) + size_t(xx)];
                    weight += kernel[k + kRadius];
                }
                dst[size_t(y) * size_t(w) + size_t(x)] = sum / weight;
            }
        return dst;
    };
    // A horizontal pass then a vertical one equals the 2-D Gaussian, at 22 taps a pixel instead of
    // 121.
    return pass(pass(in, true), false);
}

// Area-averages the whole raster onto width × height at 24 bits; a raster of another depth is
// converted on the local copy first.
TDIB reduced(const TDIB& raster, int width, int height)
{
    TDIB source = raster;
    if (source.BitCount() != 24)
        source.ChangeBitCount(24);
    TDIB out;
    out.Allocate(width, height, 24);
    stretchAreaAverage(source, TRect{0, 0, source.Width(), source.Height()}, out, TRect{0, 0, width, height});
    return out;
}

}  // namespace

MatchFigures matchFigures(const MosaicSettings& settings, const PlacementGrid& grid)
{
    MatchFigures f;
    int64_t sum = 0;
    // Rows and columns past kGridSide are not looked at, as the grid holds no more.
    for (int r = 0; r < std::min(settings.rows, kGridSide); ++r)
        for (int c = 0; c < std::min(settings.cols, kGridSide); ++c) {
            const CellPlacement& p = grid.at(c, r);
            if (!p.occupied)
                continue;
            // offsets read from a file may be anything; a distance is at most 765
            const int64_t d = std::min<int64_t>(
                std::llabs(p.redOffset) + std::llabs(p.greenOffset) + std::llabs(p.blueOffset), 765);
            sum += d;
            f.worstDistance = std::max(f.worstDistance, int(d));
            ++f.cells;
        }
    f.meanDistance = f.cells > 0 ? double(sum) / double(f.cells) : 0;

    // Clamped so that a negative count gives no rows or columns and the ring search stays inside
    // the grid.
    const int rows = std::clamp(settings.rows, 0, kGridSide), cols = std::clamp(settings.cols, 0, kGridSide);
    auto meanOfRows = [&](int from, int to) {
        int64_t total = 0, count = 0;
        for (int r = from; r < to; ++r)
            for (int c = 0; c < cols; ++c) {
                const CellPlacement& p = grid.at(c, r);
                if (!p.occupied)
                    continue;
                total += std::min<int64_t>(std::llabs(p.redOffset) + std::llabs(p.greenOffset) +
                                               std::llabs(p.blueOffset),
                                           765);
                ++count;
            }
        return count > 0 ? double(total) / double(count) : 0.0;
    };
    // tenth is rows / 10 rounded up: 25 rows give 3, so the first mean covers rows 0 to 2 and the
    // last rows 22 to 24; with 0 rows both ranges are empty and both means stay 0.
    const int tenth = std::max(1, (rows + 9) / 10);
    f.firstTenthMean = meanOfRows(0, std::min(tenth, rows));
    f.lastTenthMean = meanOfRows(std::max(0, rows - tenth), rows);

    auto shown = [&](int c, int r) {
        const CellPlacement& p = grid.at(c, r);
        return p.occupied ? int64_t(p.imageIndex) : int64_t(-1) - int64_t(r) * cols - c;  // unplaced: unique
    };
    std::unordered_set<int64_t> distinct;
    // Starts one past kCopySearchCells, meaning no copy found; it only shrinks as cells are
    // visited.
    int closest = kCopySearchCells + 1;
    int64_t near = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            if (!grid.at(c, r).occupied)
                continue;
            const int64_t own = shown(c, r);
            distinct.insert(own);
            // rings outward; past the closest found so far only the near share needs looking
            const int reach = std::max(kNearCopyCells - 1, closest - 1);
            int found = 0;
            auto check = [&](int x, int y) {
                if (x >= 0 && x < cols && shown(x, y) == own)
                    found = std::abs(y - r) > std::abs(x - c) ? std::abs(y - r) : std::abs(x - c);
            };
            // Ring d holds the cells exactly d king moves away: its top and bottom rows in full,
            // and only the two side cells on the rows between. The y bounds skip rows off the grid
            // and check skips columns. The search stops after the first ring holding a copy, so
            // found is that ring's d.
            for (int d = 1; d <= reach && found == 0; ++d)
                for (int y = std::max(0, r - d); y <= std::min(rows - 1, r + d); ++y) {
                    if (y == r - d || y == r + d) {
                        for (int x = c - d; x <= c + d; ++x)
                            check(x, y);
                    } else {
                        check(c - d, y);
                        check(c + d, y);
                    }
                }
            if (found > 0) {
                closest = std::min(closest, found);
                // The reach never drops below kNearCopyCells − 1, so every copy closer than
                // kNearCopyCells is still found after closest has shrunk.
                if (found < kNearCopyCells)
                    ++near;
            }
        }
    f.distinctPictures = int64_t(distinct.size());
    // A closest still at 25 reports 0.
    f.closestCopies = closest <= kCopySearchCells ? closest : 0;
    f.nearCopyShare = f.cells > 0 ? double(near) / double(f.cells) : 0;
    return f;
}

double structuralSimilarity(const TDIB& a, const TDIB& b)
{
    // Equal sizes are required, and an empty raster is refused too.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.IsEmpty())
        throw EInvalidGraphicOperation("Cannot compare rasters of different sizes");
    const int w = a.Width(), h = a.Height();
    const std::vector<double> x = luma(a), y = luma(b);
    std::vector<double> xx(x.size()), yy(x.size()), xy(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        xx[i] = x[i] * x[i];
        yy[i] = y[i] * y[i];
        xy[i] = x[i] * y[i];
    }
    const std::vector<double> mx = blur(x, w, h), my = blur(y, w, h);
    const std::vector<double> sxx = blur(xx, w, h), syy = blur(yy, w, h), sxy = blur(xy, w, h);
    // c1 = (0.01 × 255)² ≈ 6.50 and c2 = (0.03 × 255)² ≈ 58.52 keep each ratio finite in flat,
    // dark regions.
    constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        // Local variances and covariance as E[x²] − E[x]², from the blurred squares and products.
        const double vx = sxx[i] - mx[i] * mx[i], vy = syy[i] - my[i] * my[i], cxy = sxy[i] - mx[i] * my[i];
        total += ((2 * mx[i] * my[i] + c1) * (2 * cxy + c2)) /
                 ((mx[i] * mx[i] + my[i] * my[i] + c1) * (vx + vy + c2));
    }
    // Mean of the per-pixel SSIM map; two equal rasters give 1.
    return total / double(x.size());
}

double peakSignalToNoise(const TDIB& a, const TDIB& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.IsEmpty())
        throw EInvalidGraphicOperation("Cannot compare rasters of different sizes");
    double squares = 0;
    for (int y = 0; y < a.Height(); ++y) {
        const uint8_t* p = a.ScanLine(y);
        const uint8_t* q = b.ScanLine(y);
        // Width × 3 bytes a row, so all three channels count.
        for (int i = 0; i < a.Width() * 3; ++i) {
            const double d = double(p[i]) - double(q[i]);
            squares += d * d;
        }
    }
    const double mse = squares / (double(a.Width()) * a.Height() * 3);
    // For example, an mse of 1 gives 10 × log10(65025) ≈ 48.1 dB. Identical rasters have no finite
    // value, so they report 99.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

Fidelity mosaicFidelity(const TDIB& mosaic, const TDIB& source, int rows, int cols, int pixelsPerCell)
{
    Fidelity f;
    f.pixelsPerCell = pixelsPerCell;
    // Empty inputs or no cells leave ssim and psnr at 0 with only pixelsPerCell set.
    if (mosaic.IsEmpty() || source.IsEmpty() || rows < 1 || cols < 1)
        return f;
    // For example, 100 columns and 80 rows at 4 pixels a cell: SSIM on 400 × 320, PSNR on 100 ×
    // 80, one averaged pixel per cell.
    const int w = cols * pixelsPerCell, h = rows * pixelsPerCell;
    f.ssim = structuralSimilarity(reduced(mosaic, w, h), reduced(source, w, h));
    f.psnr = peakSignalToNoise(reduced(mosaic, cols, rows), reduced(source, cols, rows));
    return f;
}

TDIB adjustedSource(const MosaicJob& job)
{
    const TGraphic* graphic = job.sourcePicture.Graphic();
    const TDIB* raster = graphic ? graphic->PixelRaster() : nullptr;
    // No source graphic, or an empty raster, gives an empty TDIB.
    if (!raster || raster->IsEmpty())
        return TDIB{};
    TDIB copy = *raster;
    const MosaicSettings& s = job.settings;
    adjustColours(copy, s.sourceRedAdjust, s.sourceGreenAdjust, s.sourceBlueAdjust, s.sourceMono);
    return copy;
}

}  // namespace tsx
