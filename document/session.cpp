/*
 * Carries a Session through the steps every front end takes: a source picture, a size, loaded
 * pictures, a placement, a render and a save. Steps that start a new job call replaceJob, which
 * clears the marks and edit history and moves a placed or rendered state back to SizePreview.
 * setSource, setSize and placeJob then set the state themselves. Placement can also run on a
 * separate job through placeJobAlone, with detail signatures computed across worker threads or
 * reused from a TakenDetail. prepareRender bundles references to the session's job and generator,
 * so the session must outlive the render.
 */
#include "document/session.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "engine/parallel.h"
#include "engine/placement.h"
#include "imageio/picture.h"
#include "raster/output_checks.h"
#include "raster/errors.h"
#include "raster/translatable.h"

namespace tsx {

DetailSignatures detailSignaturesOf(const std::vector<std::string>& paths, int grid, int cellWidth, int cellHeight,
                                    bool stretchCells, const StepProgress& progress)
{
    const size_t count = paths.size();
    std::vector<DetailSignatures> each(count);
    std::vector<std::string> errors(count);
    // next hands out picture indices, each fetch claiming the following one, so the workers share
    // the list without locks; done counts finished pictures for progress only.
    std::atomic<size_t> next{0}, done{0};
    // the calling thread works too and tells the progress between its
    // pictures, so a caller's progress runs where it was called
    auto work = [&](bool telling) {
        auto toldAt = std::chrono::steady_clock::now();
        for (size_t i = next++; i < count; i = next++) {
            try {
                TPicture picture;
                LoadPicture(paths[i], picture);
                const TGraphic* graphic = picture.Graphic();
                const TDIB* raster = graphic ? graphic->PixelRaster() : nullptr;
                each[i].grid = grid;
                appendDetailSignature(each[i], raster ? *raster : TDIB{}, cellWidth, cellHeight, stretchCells);
            } catch (const std::exception& e) {
                errors[i] = e.what();
                // Setting next to count makes every worker's next fetch end its loop; pictures
                // already being decoded still finish.
                next = count;  // the first failure ends the work
            }
            ++done;
            // Only the calling thread reports, at most once every 50 ms.
            if (telling && progress && std::chrono::steady_clock::now() - toldAt >= std::chrono::milliseconds(50)) {
                progress(done.load(), count);
                toldAt = std::chrono::steady_clock::now();
            }
        }
    };
    {
        TaskGroup helpers;
        // Starts at 1 because the calling thread is itself a worker: with 12 pool threads, 7
        // helpers join it for 8 in all.
        for (int t = 1; t < std::min(poolThreads(), 8); ++t)
            helpers.run([&] { work(false); });
        work(true);
        // Every worker has stopped before each and errors are read below.
        helpers.wait();
    }
    // Errors are scanned in path order, so when several pictures fail, the one with the lowest
    // index is reported, not the first to fail in time.
    for (size_t i = 0; i < count; ++i) {
        if (!errors[i].empty()) {
            std::string text = errors[i];
            if (text.find(paths[i]) == std::string::npos)
                text += " (" + paths[i] + ")";
            throw Error(text);
        }
    }
    DetailSignatures out;
    out.grid = grid;
    // Each picture contributes grid × grid colours, so a grid of 4 over 10 pictures reserves 160.
    out.colours.reserve(count * size_t(grid * grid));
    // Concatenated in path order, so picture i's colours start at i × grid × grid whichever thread
    // computed them.
    for (const DetailSignatures& d : each)
        out.colours.insert(out.colours.end(), d.colours.begin(), d.colours.end());
    // A final report marks the work complete even when the last throttled report came earlier.
    if (progress)
        progress(count, count);
    return out;
}

void setSource(Session& session, const std::string& path)
{
    // Loads first, so a picture that fails to load leaves the source name and the state untouched.
    LoadPicture(path, session.job.sourcePicture);
    session.sourceFileName = path;
    session.state = MosaicState::Source;
}

ApplyOutcome setSize(Session& session, int rows, int cols, int cellWidth, int cellHeight, SizeFor use)
{
    MosaicJob& job = session.job;
    if (use == SizeFor::Window) {
        // Only a size that applySize accepts discards the old job; a refused one keeps marks,
        // history and state.
        const ApplyOutcome outcome = applySize(job, rows, cols, cellWidth, cellHeight);
        if (outcome == ApplyOutcome::Applied) {
            replaceJob(session);  // a new grid starts without the old one's marks
            session.state = MosaicState::SizePreview;
        }
        return outcome;
    }
    // A file render gets its size and cell colours only: no preview, no job replacement and no
    // state change.
    recomputeSize(job.settings, rows, cols, cellWidth, cellHeight);
    buildCellColourRaster(job.sourcePicture, job.settings, job.cellColourRaster);
    return ApplyOutcome::Applied;
}

void replaceJob(Session& session)
{
    session.marks = {};
    session.history.clear();
    // Source and SizePreview stay as they are; only a mosaic that had placements drops back to the
    // preview.
    if (session.state == MosaicState::Placed || session.state == MosaicState::Rendered)
        session.state = MosaicState::SizePreview;
}

PictureLoader::PictureLoader(Session& session, bool useCache, size_t keepBytes)
{
    if (useCache && !SignatureCache::defaultFile().empty()) {
        m_cache.emplace(SignatureCache::defaultFile());
        m_cache->readFile();
        // options points into this loader's own cache, so the loader must outlive every load that
        // uses options.
        options.cache = &*m_cache;
    }
    const MosaicSettings& s = session.job.settings;
    // Keeping cell pictures needs a known cell size; before the size step nothing is kept.
    if (keepBytes > 0 && s.cellWidth > 0 && s.cellHeight > 0) {
        session.keptCells.prepare(s.cellWidth, s.cellHeight, keepBytes);
        options.keep = &session.keptCells;
    }
}

void applyCreationOptions(MosaicSettings& s, const CreationOptions& options)
{
    s.selfMosaic = options.selfMosaic;
    s.monoCells = options.monoCells;
    s.allowVFlip = options.allowVFlip;
    s.allowHFlip = options.allowHFlip;
    s.useAll = options.useAll;
    s.limitRepeat = options.limitRepeat;
    s.noClose = options.noClose;
    s.maxRepeat = options.maxRepeat;
    s.randomLevel = options.randomLevel;
    s.stretchCells = !options.cutEdges;
    s.cutEdges = options.cutEdges;
    s.colorEnhanceOff = options.colorEnhanceOff;
}

bool TakenDetail::fits(const std::vector<std::string>& forPaths, int forGrid, int forCellWidth, int forCellHeight,
                       bool forStretch) const
{
    // Paths are compared as whole ordered lists, so the same pictures in another order do not
    // match.
    return signatures.grid == forGrid && cellWidth == forCellWidth && cellHeight == forCellHeight
        && stretchCells == forStretch && paths == forPaths;
}

void placeJobAlone(MosaicJob& job, Random& random, const CreationOptions& options,
                   const std::vector<std::string>& paths, std::optional<uint32_t> seed, const StepProgress& progress,
                   TakenDetail* taken)
{
    MosaicSettings& s = job.settings;
    applyCreationOptions(s, options);
    const int imageCount = int(std::min<size_t>(paths.size(), size_t(INT32_MAX)));
    // a size set without its cell colours (or for another grid) gets them
    // here rather than failing in the middle of placement
    if (job.cellColourRaster.Width() < s.cols || job.cellColourRaster.Height() < s.rows)
        buildCellColourRaster(job.sourcePicture, s, job.cellColourRaster);
    // A self mosaic always matches by mean colour, whatever detail grid the options name.
    job.detailGrid = options.selfMosaic ? 0 : options.detailGrid;
    job.placementOrder = options.placementOrder;
    // Distances outside 0 to kMaxCopyDistance are clamped rather than refused.
    job.minCopyDistance = std::clamp(options.minCopyDistance, 0, kMaxCopyDistance);
    if (job.detailGrid > 0) {
        // Reuse needs the same paths, grid, cell size and stretch; otherwise signatures are
        // computed again and, with taken, stored back for next time.
        if (taken && taken->fits(paths, job.detailGrid, s.cellWidth, s.cellHeight, s.stretchCells)) {
            job.detailSignatures = taken->signatures;
        } else {
            job.detailSignatures =
                detailSignaturesOf(paths, job.detailGrid, s.cellWidth, s.cellHeight, s.stretchCells, progress);
            if (taken)
                *taken = TakenDetail{ paths, s.cellWidth, s.cellHeight, s.stretchCells, job.detailSignatures };
        }
    }
    // With a seed the generator is set to it and placeCellsUnseeded places without seeding again,
    // so the same seed repeats a placement; without a seed placeCells is used.
    if (seed) {
        random.setState(*seed);
        placeCellsUnseeded(job, random, imageCount);
    } else {
        placeCells(job, random, imageCount);
    }
}

void placeJob(Session& session, const CreationOptions& options, std::optional<uint32_t> seed,
              const StepProgress& progress)
{
    // The old marks and history go before placement starts, so a placement that throws leaves none
    // of them behind.
    replaceJob(session);
    std::vector<std::string> paths = session.imageList.paths();
    paths.resize(std::min<size_t>(paths.size(), size_t(INT32_MAX)));
    placeJobAlone(session.job, session.random, options, paths, seed, progress);
    session.state = MosaicState::Placed;
}

std::vector<std::string> placementWarnings(const CreationOptions& o, int64_t pictures, int rows, int cols)
{
    std::vector<std::string> out;
    const int64_t cells = int64_t(std::max(rows, 0)) * std::max(cols, 0);
    // Self mosaics, an empty pool and an empty grid give no warnings.
    if (o.selfMosaic || pictures <= 0 || cells == 0)
        return out;
    if (o.limitRepeat && int64_t(o.maxRepeat) * pictures < cells) {
        // Rounded up: with 10 pictures, a limit of 3 and 40 cells, only 30 are filled, and (40 +
        // 9) / 10 = 4 is the lowest limit that fills them all.
        const int64_t fits = (cells + pictures - 1) / pictures;
        out.push_back(formatMessage(TSX_TRANSLATE_NOOP("Core", "%lld pictures used at most %d times fill %lld of the %lld cells; a limit of %lld "
                                                       "fills them all."),
                                    static_cast<long long>(pictures), o.maxRepeat,
                                    static_cast<long long>(int64_t(o.maxRepeat) * pictures),
                                    static_cast<long long>(cells), static_cast<long long>(fits)));
    }
    // (N + 1)² cells lie within N of one another, so need as many pictures
    const int64_t side = int64_t(o.minCopyDistance) + 1;
    if (o.minCopyDistance > 0 && pictures < side * side) {
        // Finds the largest distance the pool allows, since distance d needs (d + 1)² pictures: 5
        // pictures fit 2² = 4 but not 3² = 9, so farthest is 1, while 3 pictures leave it at 0.
        int farthest = 0;
        while (int64_t(farthest + 2) * (farthest + 2) <= pictures)
            ++farthest;
        out.push_back(farthest > 0
                          ? formatMessage(TSX_TRANSLATE_NOOP("Core", "Keeping copies %d cells apart takes %lld pictures; %lld keep "
                                                                             "them at most %d apart."),
                                          o.minCopyDistance, static_cast<long long>(side * side),
                                          static_cast<long long>(pictures), farthest)
                          : formatMessage(TSX_TRANSLATE_NOOP("Core", "Keeping copies %d cells apart takes %lld pictures; %lld "
                                                                             "cannot keep copies apart."),
                                          o.minCopyDistance, static_cast<long long>(side * side),
                                          static_cast<long long>(pictures)));
    }
    return out;
}

PreparedRender prepareRender(Session& session)
{
    // Flips are drawn from the session's generator here, before the render, which reads them from
    // the job.
    session.job.cellFlips = renderFlips(session.job.settings, session.random);
    return PreparedRender{ session.job, session.random,
                           RenderSources{ session.imageList.paths(), session.sourceFileName }, &session.keptCells };
}

void useKeptPictures(const PreparedRender& render, RenderOptions& options)
{
    // A keptPicture the caller set wins, and without kept pictures nothing is added.
    if (!render.kept || options.keptPicture)
        return;
    const KeptCellPictures* kept = render.kept;
    // Captures a pointer, so the session's kept pictures must outlive every render call that uses
    // it.
    options.keptPicture = [kept](const std::string& path, int cellWidth, int cellHeight, bool stretchCells) {
        return kept->find(path, cellWidth, cellHeight, stretchCells);
    };
}

void runRender(const PreparedRender& render, RenderSink& sink, const RenderOptions& options)
{
    // Works on a copy so the caller's options are unchanged.
    RenderOptions withKept = options;
    useKeptPictures(render, withKept);
    renderMosaic(render.job, render.random, render.sources, sink, withKept);
}

void checkSaveTarget(const Session& session, const std::string& fileName, const std::string& what)
{
    std::vector<FileRole> inputs;
    inputs.reserve(session.imageList.count() + 1);
    inputs.push_back({TSX_TRANSLATE_NOOP("Core", "the source picture"), session.sourceFileName});
    for (const std::string& picture : session.imageList.paths())
        inputs.push_back({TSX_TRANSLATE_NOOP("Core", "a cell picture"), picture});
    // The target is checked against every input first, then its folder is checked for a new file.
    checkOutputsApart(inputs, {{what, fileName}});
    checkOutputFolder(fileName);
}

}  // namespace tsx
