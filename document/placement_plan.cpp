/*
 * Copies what placement reads out of a session into PlacementInputs, plans a placement from those
 * inputs into a MosaicJob of the plan's own, and lets the session take that placement only while
 * every input still matches the session. placementInputs runs on the session's side and, for a
 * grid wider or taller than kPlanWindowSide, cuts a centred window of cells and source pixels.
 * planPlacement may then run on any thread, and adoptPlan swaps its result into the session.
 * PreviewPictures and drawPlan draw a plan in small cells from kept pictures, from pictures
 * decoded before a deadline, or from mean colours.
 */
#include "document/placement_plan.h"

#include <algorithm>
#include <cstring>

#include "document/mosaic_size.h"
#include "engine/render.h"
#include "imageio/picture.h"

namespace tsx {

namespace {

// Rows [top, top + height) and columns [left, left + width) of a 24-bit raster.
TDIB cropRaster(const TDIB& from, int left, int top, int width, int height)
{
    // The rectangle must lie inside from, and from must hold 24-bit rows (3 bytes a pixel);
    // nothing here checks either.
    TDIB out;
    out.Allocate(width, height, 24);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.RowPointer(y), from.ScanLine(top + y) + size_t(left) * 3, size_t(width) * 3);
    return out;
}

TDIB as24Bits(const TDIB& raster)
{
    TDIB out = raster;
    // Empty and 24-bit rasters come back unchanged; any other depth is converted on the returned
    // raster.
    if (!out.IsEmpty() && out.BitCount() != 24)
        out.ChangeBitCount(24);
    return out;
}

// The part of the source that the cells of the window cover.
TDIB sourceWindow(const TDIB& source, int rows, int cols, const PlacementInputs& in)
{
    if (source.IsEmpty())
        return source;
    const TDIB whole = as24Bits(source);
    const int64_t w = whole.Width(), h = whole.Height();
    // Pixel edges follow the window's cell edges in proportion, through 64-bit products: a
    // 1000-pixel-wide source, 400 columns and a window from column 120 of 160 columns give pixels
    // 300 to 700.
    const int left = int(w * in.firstCol / cols), right = int(w * (in.firstCol + in.cols()) / cols);
    const int top = int(h * in.firstRow / rows), bottom = int(h * (in.firstRow + in.rows()) / rows);
    // A source with fewer pixels than the grid has cells can give a span of zero, and then no
    // source at all.
    if (right <= left || bottom <= top)
        return TDIB{};
    return cropRaster(whole, left, top, right - left, bottom - top);
}

}  // namespace

PlacementInputs placementInputs(const Session& session, const CreationOptions& options, uint32_t seed)
{
    const MosaicJob& job = session.job;
    PlacementInputs in;
    in.options = options;
    in.seed = seed;
    in.settings = job.settings;
    in.signatures = job.signatureStream;
    in.paths = session.imageList.paths();
    // Image indices must fit an int, so at most INT32_MAX paths are kept; adoptPlan cuts the
    // session's list the same way before comparing.
    in.paths.resize(std::min<size_t>(in.paths.size(), size_t(INT32_MAX)));
    const TGraphic* graphic = job.sourcePicture.Graphic();
    if (const TDIB* pixels = graphic ? graphic->PixelRaster() : nullptr)
        in.source = *pixels;

    const int rows = job.settings.rows, cols = job.settings.cols;
    in.gridRows = rows;
    in.gridCols = cols;
    in.cellColours = job.cellColourRaster;
    if (in.cellColours.Width() < cols || in.cellColours.Height() < rows)
        buildCellColourRaster(job.sourcePicture, job.settings, in.cellColours);
    // The whole grid fits, so the plan starts from the job's own grid and can later be adopted.
    if (rows <= kPlanWindowSide && cols <= kPlanWindowSide) {
        in.grid = std::make_shared<const PlacementGrid>(job.placementGrid);
        return in;
    }
    // the middle of the picture, where its subject most often is
    in.window = true;
    in.settings.rows = std::min(rows, kPlanWindowSide);
    in.settings.cols = std::min(cols, kPlanWindowSide);
    // Centred window: 400 rows give a window of 160 rows from row 120. Changing in.settings here
    // is what makes rows() and cols() return the window's size.
    in.firstRow = (rows - in.settings.rows) / 2;
    in.firstCol = (cols - in.settings.cols) / 2;
    in.cellColours = cropRaster(as24Bits(in.cellColours), in.firstCol, in.firstRow, in.cols(), in.rows());
    in.source = sourceWindow(in.source, rows, cols, in);
    // The window is placed from an empty grid as a mosaic of its own; such a plan is only for
    // showing and adoptPlan refuses it.
    in.grid = std::make_shared<const PlacementGrid>();
    return in;
}

PlacementPlan planPlacement(std::shared_ptr<const PlacementInputs> inputs, const StepProgress& progress,
                            TakenDetail* taken)
{
    // The reference is taken before the pointer moves into the plan; it stays valid because
    // plan.inputs then owns the same inputs.
    const PlacementInputs& in = *inputs;
    PlacementPlan plan;
    plan.inputs = std::move(inputs);
    // A job of the plan's own, so the session is never touched here.
    plan.job = std::make_unique<MosaicJob>();
    MosaicJob& job = *plan.job;
    job.settings = in.settings;
    job.signatureStream = in.signatures;
    job.cellColourRaster = in.cellColours;
    job.placementGrid = *in.grid;
    if (!in.source.IsEmpty())
        job.sourcePicture.Bitmap().Dib() = in.source;
    Random random;
    placeJobAlone(job, random, in.options, in.paths, in.seed, progress, taken);
    // Kept so that adoptPlan can leave the session's generator where placeJob would have left it.
    plan.randomState = random.state();
    return plan;
}

bool adoptPlan(Session& session, PlacementPlan& plan, const CreationOptions& options, uint32_t seed)
{
    // Also catches a plan already adopted, whose job was released below.
    if (!plan.inputs || !plan.job)
        return false;
    const PlacementInputs& in = *plan.inputs;
    MosaicJob& job = session.job;
    // Settings are compared before any options go in, since the inputs hold the job's settings as
    // they were then.
    if ( in.window || !(in.options == options) || in.seed != seed || !(in.settings == job.settings))
        return false;
    // the very rasters the plan read, not merely ones of the same size
    const TGraphic* graphic = job.sourcePicture.Graphic();
    const TDIB* source = graphic ? graphic->PixelRaster() : nullptr;
    // Rasters must be the very same storage, not equal contents; a session without source pixels
    // matches only a plan without them.
    const bool sameSource = source ? in.source.SharesStorageWith(*source) : in.source.IsEmpty();
    if (!sameSource || !in.cellColours.SharesStorageWith(job.cellColourRaster) || in.signatures != job.signatureStream)
        return false;
    std::vector<std::string> paths = session.imageList.paths();
    paths.resize(std::min<size_t>(paths.size(), size_t(INT32_MAX)));
    if (paths != in.paths || !in.grid || !(*in.grid == job.placementGrid))
        return false;

    // Every check is above this point, so a refusal leaves the session as it was.
    replaceJob(session);
    applyCreationOptions(job.settings, options);
    MosaicJob& planned = *plan.job;
    std::swap(job.placementGrid, planned.placementGrid);
    job.workingSignatures = std::move(planned.workingSignatures);
    job.placedDetail = std::move(planned.placedDetail);
    job.detailGrid = planned.detailGrid;
    job.detailSignatures = std::move(planned.detailSignatures);
    job.placementOrder = planned.placementOrder;
    job.minCopyDistance = planned.minCopyDistance;
    session.random.setState(plan.randomState);
    session.state = MosaicState::Placed;
    // With the job released, a second adoptPlan with this plan returns false.
    plan.job.reset();
    return true;
}

void PreviewPictures::decodeUntil(std::chrono::steady_clock::time_point deadline)
{
    m_deadline = deadline;
    // Misses are counted afresh for each draw.
    m_missed = 0;
}

const TDIB* PreviewPictures::find(const std::string& path, int cellWidth, int cellHeight, bool stretch, int width,
                                  int height)
{
    // The target size is part of the key, so each preview size keeps its own scaled pictures.
    const Key key{ path, cellWidth, cellHeight, stretch, width, height };
    auto it = m_made.find(key);
    if (it == m_made.end()) {
        std::optional<TDIB> small;
        if (const std::optional<TDIB> kept = m_kept.look(path, cellWidth, cellHeight, stretch)) {
            small = scalePictureToCell(*kept, width, height, true);
        } else {
            // The deadline only limits decoding; a kept picture is always scaled, however late.
            if (std::chrono::steady_clock::now() >= m_deadline) {
                ++m_missed;
                // A miss is not stored, so a later draw with a new deadline tries this picture
                // again.
                return nullptr;
            }
            try {
                // a JPEG decodes at the smallest scale that still covers the few pixels
                TPicture picture;
                LoadPictureCovering(path, picture, width, height);
                const TGraphic* graphic = picture.Graphic();
                if (const TDIB* pixels = graphic ? graphic->PixelRaster() : nullptr)
                    small = scalePictureToCell(*pixels, width, height, stretch);
            } catch (const std::exception&) {
                // the render will say what is wrong with it; here it shows its mean colour
            }
        }
        // A failed decode is stored as empty, so it is not tried again for this key.
        it = m_made.emplace(key, std::move(small)).first;
    }
    return it->second ? &*it->second : nullptr;
}

void previewCellSize(const MosaicSettings& s, int areaWidth, int areaHeight, int& width, int& height)
{
    // Sizes and counts below 1 count as 1 so the divisions stay finite. Example: 32 × 32 cells of
    // 48 × 48 in an 800 × 600 area give scale 600/1536 = 0.390625 and cells of 18 × 18.
    const int cellWidth = std::max(s.cellWidth, 1), cellHeight = std::max(s.cellHeight, 1);
    const double scale = std::min(double(areaWidth) / (double(std::max(s.cols, 1)) * cellWidth),
                                  double(areaHeight) / (double(std::max(s.rows, 1)) * cellHeight));
    width = std::clamp(int(cellWidth * scale), 1, cellWidth);
    height = std::clamp(int(cellHeight * scale), 1, cellHeight);
}

TDIB drawPlan(const PlacementPlan& plan, PreviewPictures& pictures, int cellWidth, int cellHeight)
{
    // The plan must still hold its job, so it cannot be drawn after adoptPlan has taken it.
    const MosaicJob& job = *plan.job;
    const MosaicSettings& s = job.settings;
    TDIB out;
    out.Allocate(s.cols * cellWidth, s.rows * cellHeight, 24);
    TDIB self;
    // In a self-mosaic every cell starts from the whole source, scaled once here.
    if (s.selfMosaic)
        self = scalePictureToCell(plan.inputs->source, cellWidth, cellHeight, s.stretchCells);
    const int count = int(signatureCount(job.signatureStream));
    for (int r = 0; r < s.rows; ++r) {
        for (int c = 0; c < s.cols; ++c) {
            const CellPlacement& p = job.placementGrid.at(c, r);
            TDIB cell;
            if (s.selfMosaic) {
                cell = self;
            } else if (const TDIB* small = p.imageIndex >= 0 && size_t(p.imageIndex) < plan.inputs->paths.size()
                           ? pictures.find(plan.inputs->paths[size_t(p.imageIndex)], s.cellWidth, s.cellHeight,
                                           s.stretchCells, cellWidth, cellHeight)
                           : nullptr) {
                cell = *small;
            } else {
                // the picture's mean colour stands in for a picture not kept
                const CellSignature sig =
                    p.imageIndex >= 0 && p.imageIndex < count ? signatureAt(job.signatureStream, size_t(p.imageIndex))
                                                              : CellSignature{};
                cell.Allocate(cellWidth, cellHeight, 24);
                for (int y = 0; y < cellHeight; ++y) {
                    uint8_t* q = cell.RowPointer(y);
                    for (int x = 0; x < cellWidth; ++x, q += 3) {
                        // Pixels are stored blue, green, red.
                        q[0] = sig.blue;
                        q[1] = sig.green;
                        q[2] = sig.red;
                    }
                }
            }
            finishCellPicture(cell, s, p, false, false);
            // Row y of cell (c, r) goes to output row r × cellHeight + y, starting c × cellWidth ×
            // 3 bytes in.
            for (int y = 0; y < cellHeight; ++y)
                std::memcpy(out.RowPointer(r * cellHeight + y) + size_t(c) * size_t(cellWidth) * 3, cell.ScanLine(y),
                            size_t(cellWidth) * 3);
        }
    }
    return out;
}

}  // namespace tsx
