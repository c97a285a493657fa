#include "engine/placement.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/placement_rules.h"
#include "raster/errors.h"
#include "raster/translatable.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tsx {

namespace {

// The free-cell index marks a taken cell with kBarred, as the rules mark a
// barred picture: it lies past every distance.
constexpr int kNoDistance = kNoCandidate<int>;

// Pictures are scanned in groups of kPictureGroup so the distance arithmetic
// of a group runs as vector code; most groups hold no picture nearer than the
// current worst candidate and are passed over after one comparison.
static_assert(kPictureGroup == 16);

// Cells of the use-all pass are grouped by colour into buckets and, inside a
// bucket, into blocks with a colour bounding box each.
constexpr int kCellBlock = 64;
constexpr int kBucketShift = 4;  // 16 levels per channel and bucket
constexpr int kBucketsPerChannel = 256 >> kBucketShift;

inline int16_t absDiff(int16_t a, int16_t b)
{
    const int16_t d = int16_t(a - b);
    return d < 0 ? int16_t(-d) : d;
}

// Bit k set for every distance d[k] below the limit.
inline uint32_t lanesBelow(const int16_t (&d)[kPictureGroup], int limit)
{
#ifdef __SSE2__
    const __m128i bound = _mm_set1_epi16(int16_t(limit));
    const __m128i low = _mm_cmplt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)), bound);
    const __m128i high = _mm_cmplt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 8)), bound);
    return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
    uint32_t lanes = 0;
    for (int k = 0; k < kPictureGroup; ++k)
        lanes |= uint32_t(d[k] < limit) << k;
    return lanes;
#endif
}

CellColours readCellColours(const MosaicJob& job, int rows, int cols)
{
    TDIB raster = job.cellColourRaster;  // shares the pixels
    if (raster.BitCount() != 24)
        raster.ChangeBitCount(24);
    if (raster.Width() < cols || raster.Height() < rows)
        throw EInvalidGraphicOperation(formatMessage(TSX_TRANSLATE_NOOP("Core", "The cell colours (%dx%d) do not cover %d x %d cells"),
                                                     raster.Width(), raster.Height(), cols, rows));
    CellColours colours;
    const size_t cells = size_t(rows) * size_t(cols);
    colours.red.reserve(cells);
    colours.green.reserve(cells);
    colours.blue.reserve(cells);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* p = raster.ScanLine(r);
        for (int c = 0; c < cols; ++c, p += 3)
            colours.push(p[2], p[1], p[0]);
    }
    return colours;
}

// The free cells by colour, for the use-all pass: which free cell, first in
// row-by-row order among equals, lies nearest to a colour. Cells are sorted
// into colour buckets (row-by-row order kept inside each); a bucket or block
// whose colour range lies farther than the best cell found so far is not
// looked at, so a query reads only the cells of nearby colours.
class FreeCellIndex {
public:
    void build(const CellColours& colours)
    {
        const size_t cells = colours.size();
        constexpr size_t kBuckets = size_t(kBucketsPerChannel) * kBucketsPerChannel * kBucketsPerChannel;
        std::vector<uint32_t> bucketOf(cells);
        std::vector<size_t> counts(kBuckets, 0);
        for (size_t k = 0; k < cells; ++k) {
            bucketOf[k] = uint32_t((colours.red[k] >> kBucketShift) * kBucketsPerChannel * kBucketsPerChannel +
                                   (colours.green[k] >> kBucketShift) * kBucketsPerChannel +
                                   (colours.blue[k] >> kBucketShift));
            ++counts[bucketOf[k]];
        }
        // Each bucket padded to whole blocks with cells that never qualify.
        std::vector<size_t> start(kBuckets + 1, 0);
        for (size_t b = 0; b < kBuckets; ++b) {
            const size_t blocks = (counts[b] + kCellBlock - 1) / kCellBlock;
            start[b + 1] = start[b] + blocks * kCellBlock;
            if (counts[b] > 0)
                m_buckets.push_back(Bucket{uint32_t(b), start[b], start[b + 1]});
        }
        const size_t total = start[kBuckets];
        m_red.assign(total, 0);
        m_green.assign(total, 0);
        m_blue.assign(total, 0);
        m_bar.assign(total, kBarred);
        m_cell.assign(total, -1);
        m_position.assign(cells, 0);
        std::vector<size_t> next(start.begin(), start.end() - 1);
        for (size_t k = 0; k < cells; ++k) {
            const size_t at = next[bucketOf[k]]++;
            m_red[at] = colours.red[k];
            m_green[at] = colours.green[k];
            m_blue[at] = colours.blue[k];
            m_bar[at] = 0;
            m_cell[at] = int32_t(k);
            m_position[k] = at;
        }
        const size_t blocks = total / kCellBlock;
        m_low.assign(blocks * 3, 0);
        m_high.assign(blocks * 3, 0);
        for (size_t bl = 0; bl < blocks; ++bl) {
            int16_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (size_t at = bl * kCellBlock; at < (bl + 1) * kCellBlock; ++at) {
                if (m_cell[at] < 0)
                    continue;
                const int16_t v[3] = {m_red[at], m_green[at], m_blue[at]};
                for (int ch = 0; ch < 3; ++ch) {
                    lo[ch] = std::min(lo[ch], v[ch]);
                    hi[ch] = std::max(hi[ch], v[ch]);
                }
            }
            for (int ch = 0; ch < 3; ++ch) {
                m_low[bl * 3 + size_t(ch)] = lo[ch];
                m_high[bl * 3 + size_t(ch)] = hi[ch];
            }
        }
    }

    void take(int cell)
    {
        if (!m_position.empty())
            m_bar[m_position[size_t(cell)]] = kBarred;
    }

    // The cell, or -1 when none is free. Bounds are not shrunk as cells are
    // taken, which keeps them valid lower bounds.
    int nearest(int16_t R, int16_t G, int16_t B) const
    {
        int bestDistance = kNoDistance;
        int bestCell = std::numeric_limits<int>::max();
        int gap[3][kBucketsPerChannel];
        const int16_t q[3] = {R, G, B};
        for (int ch = 0; ch < 3; ++ch)
            for (int k = 0; k < kBucketsPerChannel; ++k) {
                const int lo = k << kBucketShift, hi = lo + (1 << kBucketShift) - 1;
                gap[ch][k] = q[ch] < lo ? lo - q[ch] : (q[ch] > hi ? q[ch] - hi : 0);
            }
        const uint32_t own = uint32_t((R >> kBucketShift) * kBucketsPerChannel * kBucketsPerChannel +
                                      (G >> kBucketShift) * kBucketsPerChannel + (B >> kBucketShift));
        // The query's own bucket first, so that the bound is tight early.
        for (const Bucket& bucket : m_buckets)
            if (bucket.key == own)
                scan(bucket, q, bestDistance, bestCell);
        for (const Bucket& bucket : m_buckets) {
            if (bucket.key == own)
                continue;
            const int bound = gap[0][bucket.key / (kBucketsPerChannel * kBucketsPerChannel)] +
                              gap[1][bucket.key / kBucketsPerChannel % kBucketsPerChannel] +
                              gap[2][bucket.key % kBucketsPerChannel];
            if (bound < bestDistance || (bound == bestDistance && m_cell[bucket.begin] < bestCell))
                scan(bucket, q, bestDistance, bestCell);
        }
        return bestDistance < kNoDistance ? bestCell : -1;
    }

private:
    struct Bucket {
        uint32_t key;
        size_t begin, end;
    };

    void scan(const Bucket& bucket, const int16_t (&q)[3], int& bestDistance, int& bestCell) const
    {
        for (size_t base = bucket.begin; base < bucket.end; base += kCellBlock) {
            const size_t bl = base / kCellBlock;
            int bound = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const int lo = m_low[bl * 3 + size_t(ch)], hi = m_high[bl * 3 + size_t(ch)];
                bound += q[ch] < lo ? lo - q[ch] : (q[ch] > hi ? q[ch] - hi : 0);
            }
            // Equals only count when they come earlier in row order.
            if (bound > bestDistance || (bound == bestDistance && m_cell[base] > bestCell))
                continue;
            const int16_t* cr = m_red.data() + base;
            const int16_t* cg = m_green.data() + base;
            const int16_t* cb = m_blue.data() + base;
            const int16_t* bar = m_bar.data() + base;
            int16_t d[kCellBlock];
            for (int k = 0; k < kCellBlock; ++k)
                d[k] = int16_t(absDiff(cr[k], q[0]) + absDiff(cg[k], q[1]) + absDiff(cb[k], q[2]) + bar[k]);
            int16_t nearest = d[0];
            for (int k = 1; k < kCellBlock; ++k)
                nearest = std::min(nearest, d[k]);
            if (nearest > bestDistance)
                continue;
            // the first of equals in a block is the first in row order
            const int cell = m_cell[base + size_t(std::find(d, d + kCellBlock, nearest) - d)];
            if (nearest < bestDistance || cell < bestCell) {
                bestDistance = nearest;
                bestCell = cell;
            }
        }
    }

    std::vector<Bucket> m_buckets;
    std::vector<int16_t> m_red, m_green, m_blue, m_bar;
    std::vector<int32_t> m_cell;
    std::vector<size_t> m_position;    // where each cell sits in the arrays above
    std::vector<int16_t> m_low, m_high;  // colour bounds of each block
};

}  // namespace

struct MeanColourDistance::Data {
    int n = 0;
    // the signatures' colours, padded to whole groups
    std::vector<int16_t> red, green, blue;
    CellColours cells;
    FreeCellIndex free;
};

MeanColourDistance::MeanColourDistance(const std::vector<uint8_t>& signatures, int pictureCount, CellColours cells,
                                       bool freeCells)
    : m(std::make_unique<Data>())
{
    m->n = pictureCount;
    const size_t padded = size_t(pictureCount + kPictureGroup - 1) / kPictureGroup * kPictureGroup;
    m->red.assign(padded, 0);
    m->green.assign(padded, 0);
    m->blue.assign(padded, 0);
    for (int i = 0; i < pictureCount; ++i) {
        const CellSignature sig = signatureAt(signatures, size_t(i));
        m->red[size_t(i)] = sig.red;
        m->green[size_t(i)] = sig.green;
        m->blue[size_t(i)] = sig.blue;
    }
    m->cells = std::move(cells);
    if (freeCells)
        m->free.build(m->cells);
}

MeanColourDistance::~MeanColourDistance() = default;

size_t MeanColourDistance::cellCount() const { return m->cells.size(); }

const CellColours& MeanColourDistance::cells() const { return m->cells; }

template <class Slots>
void MeanColourDistance::collect(size_t cell, const Eligibility& eligibility, Slots& slots) const
{
    const int16_t R = m->cells.red[cell], G = m->cells.green[cell], B = m->cells.blue[cell];
    const int16_t* sr = m->red.data();
    const int16_t* sg = m->green.data();
    const int16_t* sb = m->blue.data();
    const int16_t* bar = eligibility.bars;
    const int n = m->n;
    const int groups = int(m->red.size()) / kPictureGroup;
    for (int g = 0; g < groups; ++g) {
        const int base = g * kPictureGroup;
        int16_t d[kPictureGroup];
        for (int k = 0; k < kPictureGroup; ++k)
            d[k] = int16_t(absDiff(sr[base + k], R) + absDiff(sg[base + k], G) + absDiff(sb[base + k], B) +
                           bar[base + k]);
        // Only the lanes nearer than the worst candidate matter; the worst
        // shrinks with every offer, so each lane is checked again.
        for (uint32_t lanes = lanesBelow(d, slots.worst()); lanes != 0; lanes &= lanes - 1) {
            const int k = std::countr_zero(lanes);
            const int i = base + k;
            if (i >= n)
                break;
            if (!slots.beats(i, d[k]) || eligibility.neighbours.holds(i))
                continue;
            slots.offer(i, d[k]);
        }
    }
}

template void MeanColourDistance::collect(size_t, const Eligibility&, CandidateSlots<int, TieOrder::Slots>&) const;
template void MeanColourDistance::collect(size_t, const Eligibility&, CandidateSlots<int, TieOrder::Index>&) const;
template void MeanColourDistance::collect(size_t, const Eligibility&, NearestPictures<int>&) const;
template void MeanColourDistance::collect(size_t, const Eligibility&, PricedPictures<int>&) const;

int MeanColourDistance::nearestFreeCell(int picture) const
{
    return m->free.nearest(m->red[size_t(picture)], m->green[size_t(picture)], m->blue[size_t(picture)]);
}

void MeanColourDistance::take(size_t cell) { m->free.take(int(cell)); }

void placeCells(MosaicJob& job, Random& random, int imageCount)
{
    random.seedFromClock();
    placeCellsUnseeded(job, random, imageCount);
}

void placeCellsUnseeded(MosaicJob& job, Random& random, int imageCount)
{
    const MosaicSettings& s = job.settings;
    if (s.rows < 1 || s.rows > kGridSide || s.cols < 1 || s.cols > kGridSide)
        throw EInvalidGraphicOperation(formatMessage(TSX_TRANSLATE_NOOP("Core", "Cannot place %d x %d cells"), s.cols, s.rows));
    if (imageCount < 0 || size_t(imageCount) > signatureCount(job.signatureStream))
        throw EReadError(msg::kStreamRead);
    CellColours colours = readCellColours(job, s.rows, s.cols);

    for (int c = 0; c < kGridSide; ++c)
        for (int r = 0; r < kGridSide; ++r)
            job.placementGrid.at(c, r).occupied = 0;
    job.workingSignatures = job.signatureStream;
    job.placedDetail = {};

    if (s.selfMosaic) {
        const CellSignature source = computeSignature(job.sourcePicture);
        for (int r = 0; r < s.rows; ++r) {
            for (int c = 0; c < s.cols; ++c) {
                const size_t k = size_t(r) * size_t(s.cols) + size_t(c);
                CellPlacement& p = job.placementGrid.at(c, r);
                p.redOffset = source.red - colours.red[k];
                p.greenOffset = source.green - colours.green[k];
                p.blueOffset = source.blue - colours.blue[k];
            }
        }
        return;
    }

    if (job.detailGrid > 0) {
        const TGraphic* graphic = job.sourcePicture.Graphic();
        const TDIB* source = graphic ? graphic->PixelRaster() : nullptr;
        CellDetail cells = computeCellDetail(source ? *source : TDIB{}, s.rows, s.cols, job.detailGrid,
                                             s.sourceRedAdjust, s.sourceGreenAdjust, s.sourceBlueAdjust,
                                             s.sourceMono);
        placeCellsByDetail(job, random, imageCount, job.detailSignatures, cells);
        // kept, so that edits of these cells rank by the same distance
        job.placedDetail.cells = std::move(cells);
        for (int i = 0; i < imageCount; ++i) {
            const CellSignature sig = signatureAt(job.workingSignatures, size_t(i));
            job.placedDetail.pictureColours.insert(job.placedDetail.pictureColours.end(),
                                                   { sig.red, sig.green, sig.blue });
        }
        return;
    }

    MeanColourDistance distance(job.workingSignatures, imageCount, std::move(colours), s.useAll);
    placeAllCells<TieOrder::Slots>(job, random, imageCount, distance, distance.cells());
}

}  // namespace tsx
