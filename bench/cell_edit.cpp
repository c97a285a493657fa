// Editing a finished mosaic of 160 × 160 cells of 32 × 32 pixels from 500
// pictures: what changing one cell, a few, and every unlocked one costs
// against drawing the whole mosaic again, all measured in one run.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cell_edit.h"
#include "engine/placement.h"
#include "engine/render.h"
#include "imageio/picture.h"
#include "document/wizard_defaults.h"
#include "bench_sink.h"

namespace {

using namespace tsx;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Gives a mosaic of 5120 × 5120 pixels drawn from 500 square pictures of 96 pixels.
constexpr int kSide = 160, kCell = 32, kPictures = 500, kPictureSide = 96;

double secondsOf(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main()
{
    // The folder name carries the process id so concurrent runs do not share files, and the folder
    // is removed at the end.
    const fs::path dir = fs::temp_directory_path() / ("tesserix-bench-edit-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // A fixed seed gives every run the same pictures and the same cell colours.
    std::mt19937 noise(7);
    auto job = std::make_unique<MosaicJob>();
    std::vector<std::string> paths;
    for (int i = 0; i < kPictures; ++i) {
        TDIB picture;
        picture.Allocate(kPictureSide, kPictureSide, 24);
        // Each picture is one random base colour plus a diagonal ramp of 40 steps, and each
        // channel wraps at 256.
        const uint8_t base[3] = { uint8_t(noise()), uint8_t(noise()), uint8_t(noise()) };
        for (int y = 0; y < kPictureSide; ++y) {
            uint8_t* p = picture.RowPointer(y);
            for (int x = 0; x < kPictureSide * 3; ++x)
                p[x] = uint8_t(base[x % 3] + (x / 3 + y) % 40);
        }
        paths.push_back((dir / ("p" + std::to_string(i) + ".bmp")).string());
        // Each picture is written and then loaded back, so its signature comes from the same file
        // the render will read.
        picture.WriteBmp(paths.back());
        TPicture loaded;
        LoadPicture(paths.back(), loaded);
        appendSignature(job->signatureStream, computeSignature(loaded));
    }
    MosaicSettings& s = job->settings;
    s = wizardDefaultSettings();
    s.rows = s.cols = kSide;
    s.cellWidth = s.cellHeight = kCell;
    s.mosaicWidth = s.mosaicHeight = kSide * kCell;
    s.limitRepeat = true;
    // With 25,600 cells and 500 pictures, each picture's share is 51.2 cells, so a limit of 200
    // leaves plenty of room.
    s.maxRepeat = 200;
    // One random colour per cell, stored as one pixel per cell.
    job->cellColourRaster.Allocate(kSide, kSide, 24);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide * 3; ++x)
            job->cellColourRaster.RowPointer(y)[x] = uint8_t(noise());
    // The raster is allocated at full size, so the sink can put every band into it and later
    // redraws can paint over it.
    job->mosaicImage.Allocate(s.mosaicWidth, s.mosaicHeight, 24);

    Random random;
    random.setState(1);
    // Placement runs before the clock starts, so the full figure measures the render alone.
    placeCellsUnseeded(*job, random, kPictures);
    bench::ResultSink sink(&job->mosaicImage);
    Clock::time_point start = Clock::now();
    renderMosaic(*job, random, RenderSources{paths, {}}, sink);
    const double full = secondsOf(start);

    // No marks means no cell is locked.
    CellMarks marks;
    start = Clock::now();
    const CellRef one{ 80, 80 };
    // Single-cell edit: picks cell (80,80)'s next candidate, builds its placement from the cell's
    // colour and redraws just that one change, which pairs the cell's current placement with the
    // new one.
    const std::optional<int> next = nextCandidate(*job, kPictures, marks, one);
    const CellColour colour = *cellColour(*job, one);
    redrawCells(*job, random, paths, { { one, job->placementGrid.at(80, 80), placementFor(*job, one, colour, *next) } });
    const double single = secondsOf(start);

    // All holds all 25,600 cells, and block holds the 256 cells of the top-left 16 × 16 corner.
    std::vector<CellRef> all, block;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            all.push_back({ c, r });
            if (c < 16 && r < 16)
                block.push_back({ c, r });
        }
    start = Clock::now();
    // This figure covers choosing and drawing together.
    redrawCells(*job, random, paths, replaceCells(*job, kPictures, marks, block, random));
    const double few = secondsOf(start);

    // Locks 80 cells on the diagonal, one for each even r from 0 to 158, so replaceCells must
    // leave them alone.
    for (int r = 0; r < kSide; r += 2)
        marks.locked.insert({ r, r });
    start = Clock::now();
    // Here placement and drawing are timed apart.
    const std::vector<CellChange> changes = replaceCells(*job, kPictures, marks, all, random);
    const double placed = secondsOf(start);
    start = Clock::now();
    redrawCells(*job, random, paths, changes);
    const double redrawn = secondsOf(start);

    // the same cells as a mosaic planned together with copies kept apart
    // is edited
    job->placementOrder = PlacementOrder::Together;
    job->minCopyDistance = 3;
    start = Clock::now();
    // Only the placement is timed, and its changes are never drawn; the two settings are put back
    // right after, so the job ends in row order.
    const std::vector<CellChange> together = replaceCells(*job, kPictures, marks, all, random);
    const double planned = secondsOf(start);
    job->placementOrder = PlacementOrder::Rows;
    job->minCopyDistance = 0;

    // Every figure is a fraction of the full render, so the results compare across machines.
    std::printf("full render of %d x %d cells: %.3f s\n", kSide, kSide, full);
    std::printf("Next Candidate on one cell (choice and drawing): %.5f of the full render\n", single / full);
    std::printf("Re-place of 16 x 16 cells (placement and drawing): %.4f of the full render\n", few / full);
    std::printf("Re-place of every unlocked cell: placement %.3f, drawing %zu changed cells %.3f of the full render\n",
                placed / full, changes.size(), redrawn / full);
    std::printf("Re-place of every unlocked cell planned together, copies 3 apart: placement %.3f of the full "
                "render, %.2f x row order's (%zu changed cells)\n",
                planned / full, planned / placed, together.size());
    fs::remove_all(dir);
    return 0;
}
