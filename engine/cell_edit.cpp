/*
 * Edits single cells of a placed mosaic without its source picture. A cell's colour is recovered
 * from its record, and candidates and replacements run the same PlacementEngine that placement
 * uses over a copy of the grid's picture indices. The chosen records come back as CellChange
 * values and are never written into the job. signaturesAfter moves use counts to match them,
 * redrawCells turns them into pixels with freshly drawn flips, and putCellPixels writes pixels
 * into the mosaic. The distance is the kept detail distance while keptDetailOf finds the stored
 * detail colours still fit, otherwise the mean colour distance.
 */
#include "engine/cell_edit.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "engine/placement_rules.h"
#include "engine/render.h"
#include "raster/errors.h"
#include "raster/translatable.h"

namespace tsx {

namespace {

// Scaled pictures kept while one edit draws its cells; past this, a picture
// that several changed cells share is decoded again for each.
constexpr size_t kRedrawCacheBytes = size_t(256) << 20;

// Negative coordinates and those at or past cols or rows lie outside, so a grid with zero rows or
// columns holds no cell.
bool inGrid(const MosaicSettings& s, int c, int r) { return c >= 0 && r >= 0 && c < s.cols && r < s.rows; }

std::string withPath(const std::string& text, const std::string& path)
{
    // The path is added in parentheses only when it is not empty and the message does not name it
    // already, so a file is never named twice.
    return path.empty() || text.find(path) != std::string::npos ? text : text + " (" + path + ")";
}

std::vector<uint8_t> excludedOf(const CellMarks& marks, int pictureCount)
{
    // One flag per picture; a negative count gives an empty vector.
    std::vector<uint8_t> out(size_t(std::max(pictureCount, 0)), 0);
    // Excluded indices outside [0, pictureCount) are skipped rather than indexing past the vector.
    for (const int32_t i : marks.excluded)
        if (i >= 0 && i < pictureCount)
            out[size_t(i)] = 1;
    return out;
}

// The detail colours of the given cells, kept from a placement by detail,
// while they still describe these cells: the job holds the pictures that
// placement placed, and each cell still aims at the mean colour it gave it.
// A project loaded since brings none of its own, and is edited by mean
// colour; so is a job the kept colours no longer fit.
std::optional<CellDetail> keptDetailOf(const MosaicJob& job, int pictureCount, const std::vector<CellRef>& cells,
                                       const std::vector<CellColour>& colours)
{
    const MosaicSettings& s = job.settings;
    const PlacedDetail& kept = job.placedDetail;
    const CellDetail& all = kept.cells;
    // The kept detail is used only for a picture mosaic whose detail grid matches the job's rows
    // and columns and the detail signatures' grid, with detail signatures and stored colours for
    // every editable picture.
    if (s.selfMosaic || all.grid <= 0 || all.rows != s.rows || all.cols != s.cols ||
        job.detailSignatures.grid != all.grid || job.detailSignatures.count() < size_t(pictureCount) ||
        kept.pictureColours.size() < size_t(pictureCount) * 3)
        return std::nullopt;
    // Every picture's working signature must still equal the mean colour stored for it at
    // placement; a single mismatch drops the detail for the whole edit.
    for (int i = 0; i < pictureCount; ++i) {
        const CellSignature sig = signatureAt(job.workingSignatures, size_t(i));
        const uint8_t* c = &kept.pictureColours[size_t(i) * 3];
        if (sig.red != c[0] || sig.green != c[1] || sig.blue != c[2])
            return std::nullopt;
    }
    // all.colours holds g2 entries per cell, so cell k's run starts at k * g2; a detail grid of 4
    // gives 16 entries per cell.
    const size_t g2 = size_t(all.grid) * size_t(all.grid);
    CellDetail out;
    out.grid = all.grid;
    out.rows = 1;
    // A one-row CellDetail with one column per given cell, so the engine's cell t is cells[t].
    out.cols = int(cells.size());
    for (size_t t = 0; t < cells.size(); ++t) {
        const size_t k = size_t(cells[t].row) * size_t(s.cols) + size_t(cells[t].col);
        // meanBgr is stored blue, green, red, hence the reversed comparison; one cell whose
        // recovered colour differs from its stored mean sends the whole edit to the mean colour
        // distance.
        const uint8_t* mean = &all.meanBgr[k * 3];
        if (mean[2] != colours[t].red || mean[1] != colours[t].green || mean[0] != colours[t].blue)
            return std::nullopt;
        out.colours.insert(out.colours.end(), all.colours.begin() + ptrdiff_t(k * g2),
                           all.colours.begin() + ptrdiff_t((k + 1) * g2));
        out.meanBgr.insert(out.meanBgr.end(), mean, mean + 3);
    }
    return out;
}

// Runs work over the distance the mosaic was placed by, for the given cells
// (work's cell k is cells[k]): the detail distance while the kept detail
// colours fit, else the mean colour distance.
template <class Work>
auto withEditDistance(const MosaicJob& job, int pictureCount, const std::vector<CellRef>& cells,
                      const std::vector<CellColour>& colours, bool freeCells, Work work)
{
    if (const std::optional<CellDetail> detail = keptDetailOf(job, pictureCount, cells, colours)) {
        DetailDistance distance(job.detailSignatures, pictureCount, *detail);
        return work(distance);
    }
    // The fallback builds the cells' mean colours in the same order as cells.
    CellColours mean;
    for (const CellColour& c : colours)
        mean.push(c.red, c.green, c.blue);
    // freeCells reaches only the mean colour distance; the detail distance takes no such flag.
    MeanColourDistance distance(job.workingSignatures, pictureCount, std::move(mean), freeCells);
    return work(distance);
}

}  // namespace

std::optional<CellRef> cellAt(const MosaicSettings& s, int x, int y)
{
    // Zero or negative cell sizes give no cell instead of dividing by zero.
    if (s.cellWidth <= 0 || s.cellHeight <= 0 || x < 0 || y < 0)
        return std::nullopt;
    // Integer division maps a pixel to its cell: with 48-pixel cells, x = 100 and y = 47 give
    // column 2, row 0.
    const CellRef cell{ x / s.cellWidth, y / s.cellHeight };
    if (!inGrid(s, cell.col, cell.row))
        return std::nullopt;
    return cell;
}

int editablePictureCount(const MosaicJob& job, size_t pathCount)
{
    // The smaller of the path and signature counts, capped at INT32_MAX so the cast to int cannot
    // wrap.
    return int(std::min({ pathCount, signatureCount(job.workingSignatures), size_t(INT32_MAX) }));
}

std::optional<CellColour> cellColour(const MosaicJob& job, CellRef cell)
{
    const MosaicSettings& s = job.settings;
    // A self mosaic's records yield no colour here.
    if (!inGrid(s, cell.col, cell.row) || s.selfMosaic)
        return std::nullopt;
    const CellPlacement& p = job.placementGrid.at(cell.col, cell.row);
    // An index outside the signatures, including a negative one for an empty cell, yields no
    // colour.
    if (p.imageIndex < 0 || size_t(p.imageIndex) >= signatureCount(job.workingSignatures))
        return std::nullopt;
    const CellSignature sig = signatureAt(job.workingSignatures, size_t(p.imageIndex));
    // 64-bit: a damaged record may hold any offset
    auto back = [](int sigByte, int32_t offset) { return clampByte(int(std::clamp<int64_t>(int64_t(sigByte) - offset, -1, 256))); };
    // Each channel undoes placementFor's offset: signature red 200 with red offset 30 gives back
    // 170.
    return CellColour{ back(sig.red, p.redOffset), back(sig.green, p.greenOffset), back(sig.blue, p.blueOffset) };
}

int matchDistance(const MosaicJob& job, CellRef cell, int picture)
{
    const std::optional<CellColour> colour = cellColour(job, cell);
    // -1 when the cell has no recoverable colour or the picture lies outside the signatures.
    if (!colour || picture < 0 || size_t(picture) >= signatureCount(job.workingSignatures))
        return -1;
    const CellSignature sig = signatureAt(job.workingSignatures, size_t(picture));
    return colourDistance(colour->red, colour->green, colour->blue, sig.red, sig.green, sig.blue);
}

CellPlacement placementFor(const MosaicJob& job, CellRef, const CellColour& colour, int picture)
{
    // The picture must index a signature; it is not range-checked here.
    const CellSignature sig = signatureAt(job.workingSignatures, size_t(picture));
    // Offsets are signature minus cell colour per channel, the inverse of cellColour: signature
    // 200 and colour 170 give offset 30.
    return CellPlacement{ picture, sig.red - colour.red, sig.green - colour.green, sig.blue - colour.blue, 1 };
}

std::vector<int> cellCandidates(const MosaicJob& job, int pictureCount, const CellMarks& marks, CellRef cell)
{
    const MosaicSettings& s = job.settings;
    const std::optional<CellColour> colour = cellColour(job, cell);
    // No colour or no pictures means no candidates.
    if (!colour || pictureCount <= 0)
        return {};
    const PlacementRules rules = PlacementRules::of(job);
    // the cell's own picture counts as freed
    std::vector<int64_t> uses = useCountsOf(job.workingSignatures, pictureCount);
    // Only a current picture within the editable range is freed; an empty or out-of-range cell
    // frees nothing.
    const int current = job.placementGrid.at(cell.col, cell.row).imageIndex;
    if (current >= 0 && current < pictureCount)
        --uses[size_t(current)];
    // PictureUse carries the use counts and excluded flags that the engine's repetition and
    // exclusion checks read.
    PictureUse use(rules, std::move(uses), excludedOf(marks, pictureCount));
    auto shown = [&](int c, int r) { return job.placementGrid.at(c, r).imageIndex; };
    // Pictures shown in the cells the neighbour rule pairs with this one, read from the grid as it
    // stands.
    NeighbourPictures neighbours = neighbourPictures(rules, s, cell.col, cell.row, kCellsPaired, shown);
    // NearbyPictures is sized to the picture count only when a copy distance is in force;
    // otherwise it stays empty and mark is skipped.
    NearbyPictures nearby(rules.minDistance > 0 ? pictureCount : 0);
    if (rules.minDistance > 0)
        nearby.mark(s, cell.col, cell.row, rules.minDistance, shown, neighbours);
    // The one cell is the engine's cell 0, and the engine's type follows whichever distance
    // withEditDistance picked.
    return withEditDistance(job, pictureCount, { cell }, { *colour }, false, [&](auto& distance) {
        PlacementEngine<std::decay_t<decltype(distance)>> engine(rules, distance, use);
        return engine.candidates(0, neighbours);
    });
}

std::optional<int> nextCandidate(const MosaicJob& job, int pictureCount, const CellMarks& marks, CellRef cell)
{
    const std::vector<int> candidates = cellCandidates(job, pictureCount, marks, cell);
    if (candidates.empty())
        return std::nullopt;
    const int current = job.placementGrid.at(cell.col, cell.row).imageIndex;
    const auto at = std::find(candidates.begin(), candidates.end(), current);
    // A cell whose picture is not among the candidates moves to the nearest one.
    if (at == candidates.end())
        return candidates.front();
    // If the only candidate is the cell's own picture, there is nothing else to offer.
    if (candidates.size() == 1)
        return std::nullopt;
    // Wraps round: with candidates {7, 3, 9} and current 9 the next is 7.
    return candidates[size_t(at - candidates.begin() + 1) % candidates.size()];
}

std::vector<CellChange> replaceCells(const MosaicJob& job, int pictureCount, const CellMarks& marks,
                                     const std::vector<CellRef>& cells, Random& random)
{
    const MosaicSettings& s = job.settings;
    if (s.selfMosaic || pictureCount <= 0)
        return {};
    std::vector<CellRef> targets;
    std::vector<CellColour> colours;
    {
        // Sorting and removing duplicates visits cells row by row from the top, as operator<=>
        // orders them, and places no cell twice.
        std::vector<CellRef> sorted(cells);
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        for (const CellRef& cell : sorted) {
            // Cells off the grid, locked cells and cells without a recoverable colour are dropped,
            // so targets and colours stay parallel.
            if (!inGrid(s, cell.col, cell.row) || marks.locked.count(cell))
                continue;
            if (const std::optional<CellColour> colour = cellColour(job, cell)) {
                targets.push_back(cell);
                colours.push_back(*colour);
            }
        }
    }
    if (targets.empty())
        return {};

    const size_t cols = size_t(s.cols);
    auto slot = [&](int c, int r) { return size_t(r) * cols + size_t(c); };
    // A row-major copy of the grid's picture indices, which put updates as each target is placed.
    std::vector<int32_t> shown(size_t(s.rows) * cols);
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c)
            shown[slot(c, r)] = job.placementGrid.at(c, r).imageIndex;
    // Cells still to be placed: the rule does not look at them yet, as
    // placement does not look at the cells after the one it places.
    std::vector<uint8_t> pending(shown.size(), 0);
    std::vector<int64_t> uses = useCountsOf(job.workingSignatures, pictureCount);
    // Each target's old picture leaves the use counts, so it may be chosen again.
    for (const CellRef& cell : targets) {
        pending[slot(cell.col, cell.row)] = 1;
        const int32_t old = shown[slot(cell.col, cell.row)];
        if (old >= 0 && old < pictureCount)
            --uses[size_t(old)];
    }
    // after starts as each target's current record, which keep leaves untouched.
    std::vector<CellPlacement> after(targets.size());
    for (size_t t = 0; t < targets.size(); ++t)
        after[t] = job.placementGrid.at(targets[t].col, targets[t].row);
    auto put = [&](int picture, size_t t) {
        after[t] = placementFor(job, targets[t], colours[t], picture);
        shown[slot(targets[t].col, targets[t].row)] = picture;
        pending[slot(targets[t].col, targets[t].row)] = 0;
    };
    // every picture excluded: the cell keeps what it shows
    auto keep = [&](size_t t) { pending[slot(targets[t].col, targets[t].row)] = 0; };
    // A pending cell reads as -1 to the neighbour and copy-distance rules.
    auto shownNow = [&](int c, int r) { return pending[slot(c, r)] ? -1 : shown[slot(c, r)]; };

    const PlacementRules rules = PlacementRules::of(job);
    PictureUse use(rules, std::move(uses), excludedOf(marks, pictureCount));
    // copies are kept apart from every cell that shows its picture by now,
    // the locked and the untouched ones included
    NearbyPictures nearby(rules.minDistance > 0 ? pictureCount : 0);
    // Built when the engine asks for target t, so it sees the targets already placed in this edit.
    auto neighbours = [&](size_t t) {
        NeighbourPictures out = neighbourPictures(rules, s, targets[t].col, targets[t].row, kCellsPaired, shownNow);
        if (rules.minDistance > 0)
            nearby.mark(s, targets[t].col, targets[t].row, rules.minDistance, shownNow, out);
        return out;
    };
    // For the mean colour distance, freeCells follows useAll.
    withEditDistance(job, pictureCount, targets, colours, rules.useAll, [&](auto& distance) {
        PlacementEngine<std::decay_t<decltype(distance)>> engine(rules, distance, use);
        if (rules.useAll) {
            // for the pictures that no other cell shows
            std::vector<uint8_t> elsewhere(size_t(pictureCount), 0);
            // elsewhere flags every valid picture shown by a cell that is not being replaced.
            for (size_t k = 0; k < shown.size(); ++k)
                if (!pending[k] && shown[k] >= 0 && shown[k] < pictureCount)
                    elsewhere[size_t(shown[k])] = 1;
            engine.useAllPass(elsewhere, put);
        }
        // the other cells' pictures count against the limit in the plan too
        if (rules.together)
            engine.followPlan(engine.planTogether(random), random, neighbours, put, keep);
        else
            engine.mainPass(random, neighbours, put, keep);
        // The result is unused; the 0 only gives withEditDistance a return type.
        return 0;
    });

    std::vector<CellChange> changes;
    // A target whose record ends equal to the job's gives no change, even if it was placed again.
    for (size_t t = 0; t < targets.size(); ++t) {
        const CellPlacement& before = job.placementGrid.at(targets[t].col, targets[t].row);
        if (!(after[t] == before))
            changes.push_back(CellChange{ targets[t], before, after[t] });
    }
    return changes;
}

size_t cellsWithCloseCopies(const MosaicJob& job, const std::vector<CellRef>& cells, int picture)
{
    const MosaicSettings& s = job.settings;
    const int distance = job.minCopyDistance;
    // Without a copy distance, an empty grid or no cells, nothing is counted.
    if (distance <= 0 || s.rows <= 0 || s.cols <= 0 || cells.empty())
        return 0;
    // Copies counted over the whole grid by sums of rectangles, so that a
    // selection of every cell costs no more than one look at each.
    const size_t rows = size_t(s.rows), cols = size_t(s.cols), stride = cols + 1;
    // Every cell that shows the picture now is marked, plus the given cells as if they showed it.
    std::vector<uint8_t> shows(rows * cols, 0);
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c)
            shows[size_t(r) * cols + size_t(c)] = job.placementGrid.at(c, r).imageIndex == picture;
    for (const CellRef& cell : cells)
        if (inGrid(s, cell.col, cell.row))
            shows[size_t(cell.row) * cols + size_t(cell.col)] = 1;
    // A summed-area table one row and column larger than the grid, so sum[r][c] counts marked
    // cells above and left of (r, c) with no edge checks.
    std::vector<int32_t> sum((rows + 1) * stride, 0);
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c)
            sum[(r + 1) * stride + c + 1] =
                shows[r * cols + c] + sum[r * stride + c + 1] + sum[(r + 1) * stride + c] - sum[r * stride + c];
    // A cell given twice is counted once.
    std::set<CellRef> seen;
    size_t close = 0;
    for (const CellRef& cell : cells) {
        if (!inGrid(s, cell.col, cell.row) || !seen.insert(cell).second)
            continue;
        // The window is the square of radius distance around the cell, clipped to the grid: with
        // distance 2, cell column 0, row 5 covers rows 3 to 7 and columns 0 to 2.
        const size_t r0 = size_t(std::max(0, cell.row - distance));
        const size_t r1 = size_t(std::min(s.rows, cell.row + distance + 1));
        const size_t c0 = size_t(std::max(0, cell.col - distance));
        const size_t c1 = size_t(std::min(s.cols, cell.col + distance + 1));
        // Four lookups give the window's count in constant time, whatever the distance.
        const int32_t copies =
            sum[r1 * stride + c1] - sum[r0 * stride + c1] - sum[r1 * stride + c0] + sum[r0 * stride + c0];
        if (copies > 1)  // the cell itself is one
            ++close;
    }
    return close;
}

std::vector<uint8_t> signaturesAfter(const std::vector<uint8_t>& signatures, const std::vector<CellChange>& changes)
{
    std::vector<uint8_t> out = signatures;
    const size_t n = signatureCount(out);
    auto add = [&](int32_t index, int delta) {
        if (index < 0 || size_t(index) >= n)
            return;
        CellSignature sig = signatureAt(out, size_t(index));
        // The count is added in unsigned arithmetic, so a count at the int32 limit wraps instead
        // of overflowing as a signed value.
        sig.useCount = int32_t(uint32_t(sig.useCount) + uint32_t(delta));
        setSignatureAt(out, size_t(index), sig);
    };
    for (const CellChange& change : changes) {
        // A change that keeps its picture leaves the counts alone.
        if (change.before.imageIndex == change.after.imageIndex)
            continue;
        // Indices outside the signatures, such as -1 for an empty cell, are ignored by add.
        add(change.before.imageIndex, -1);
        add(change.after.imageIndex, 1);
    }
    return out;
}

TDIB copyCellPixels(const MosaicJob& job, CellRef cell)
{
    const MosaicSettings& s = job.settings;
    const TDIB& mosaic = job.mosaicImage;
    // The mosaic must be 24-bit and at least cols × cellWidth by rows × cellHeight, checked in 64
    // bits so the products cannot overflow.
    if (!inGrid(s, cell.col, cell.row) || mosaic.BitCount() != 24 ||
        int64_t(mosaic.Width()) < int64_t(s.cols) * s.cellWidth || int64_t(mosaic.Height()) < int64_t(s.rows) * s.cellHeight)
        throw EInvalidGraphicOperation(formatMessage(TSX_TRANSLATE_NOOP("Core", "The mosaic image has no cell (%d, %d)"), cell.col, cell.row));
    TDIB pixels;
    pixels.Allocate(s.cellWidth, s.cellHeight, 24);
    // The cell's left edge in bytes at 3 per pixel: column 2 of 48-pixel cells starts at byte 288.
    const size_t left = size_t(cell.col) * size_t(s.cellWidth) * 3;
    for (int y = 0; y < s.cellHeight; ++y)
        std::memcpy(pixels.RowPointer(y), mosaic.ScanLine(cell.row * s.cellHeight + y) + left, size_t(s.cellWidth) * 3);
    return pixels;
}

void putCellPixels(MosaicJob& job, CellRef cell, const TDIB& pixels)
{
    const MosaicSettings& s = job.settings;
    TDIB& mosaic = job.mosaicImage;
    // The same checks as copyCellPixels, plus pixels must be 24-bit and exactly one cell in size,
    // so nothing is written when any check fails.
    if (!inGrid(s, cell.col, cell.row) || pixels.Width() != s.cellWidth || pixels.Height() != s.cellHeight ||
        pixels.BitCount() != 24 || mosaic.BitCount() != 24 ||
        int64_t(mosaic.Width()) < int64_t(s.cols) * s.cellWidth || int64_t(mosaic.Height()) < int64_t(s.rows) * s.cellHeight)
        throw EInvalidGraphicOperation(formatMessage(TSX_TRANSLATE_NOOP("Core", "The mosaic image has no cell (%d, %d)"), cell.col, cell.row));
    const size_t left = size_t(cell.col) * size_t(s.cellWidth) * 3;
    for (int y = 0; y < s.cellHeight; ++y)
        std::memcpy(mosaic.RowPointer(cell.row * s.cellHeight + y) + left, pixels.ScanLine(y), size_t(s.cellWidth) * 3);
}

RedrawnCells redrawCells(const MosaicJob& job, Random& random, const std::vector<std::string>& paths,
                         std::vector<CellChange> changes, const std::function<void(size_t, size_t)>& progress)
{
    const MosaicSettings& s = job.settings;
    // The padded byte size of one scaled cell, charged once per cached picture against
    // kRedrawCacheBytes.
    const size_t entryBytes = size_t(TDIB::widthBytesFor(s.cellWidth, 24)) * size_t(std::max(s.cellHeight, 0));
    struct Scaled {
        TDIB pixels;
        std::string error;
    };
    std::unordered_map<std::string, Scaled> cache;
    size_t cachedBytes = 0;
    RedrawnCells out;
    // With 1000 changes the step is 10, so progress hears of cells 0, 10, … 990; below 200 changes
    // it hears of every cell.
    const size_t step = std::max<size_t>(1, changes.size() / 100);
    for (size_t done = 0; done < changes.size(); ++done) {
        CellChange& change = changes[done];
        if (progress && done % step == 0)
            progress(done, changes.size());
        // Flips are drawn for every change, failing ones included, so each cell's flips depend
        // only on its place in changes.
        const CellFlips flips = drawFlips(s, random);
        const int32_t index = change.after.imageIndex;
        std::string path;
        Scaled made;
        if (index < 0 || size_t(index) >= paths.size()) {
            // An index with no path becomes a failure line rather than an exception.
            made.error = formatMessage(msg::kListIndex, index);
        } else {
            path = paths[size_t(index)];
            if (const auto found = cache.find(path); found != cache.end()) {
                // Failures are cached too, so a bad file shared by many cells is tried only once
                // while the budget has room.
                made = found->second;
            } else {
                try {
                    made.pixels = scaledCellPicture(path, s);
                } catch (const std::exception& ex) {
                    made.error = withPath(ex.what(), path);
                }
                // Once the budget is full, later pictures go uncached and are scaled again for
                // each cell that shows them.
                if (cachedBytes + entryBytes <= kRedrawCacheBytes) {
                    cache.emplace(path, made);
                    cachedBytes += entryBytes;
                }
            }
        }
        if (!made.error.empty()) {
            out.failures.push_back(formatMessage(TSX_TRANSLATE_NOOP("Core", "Cell %d, %d"), change.cell.col, change.cell.row) + ": " + made.error);
            continue;
        }
        // the cache shares its pixels; this cell gets its own
        TDIB cell;
        cell.Allocate(s.cellWidth, s.cellHeight, 24);
        for (int y = 0; y < s.cellHeight; ++y)
            std::memcpy(cell.RowPointer(y), made.pixels.ScanLine(y), size_t(s.cellWidth) * 3);
        // finishCellPicture works on the private copy with the new record and the flips just
        // drawn.
        finishCellPicture(cell, s, change.after, flips.upsideDown, flips.mirrored);
        const size_t at = size_t(change.cell.row) * size_t(s.cols) + size_t(change.cell.col);
        // The job's flips are kept row-major per cell; when that list is shorter, the old flips
        // count as 0.
        change.flipsBefore = at < job.cellFlips.size() ? job.cellFlips[at] : 0;
        change.flipsAfter = flipBits(flips);
        out.changes.push_back(change);
        out.pixels.push_back(std::move(cell));
    }
    return out;
}

}  // namespace tsx
