// Row-order placement against all cells planned together, on the two
// workloads a limited photo pool meets: 640 x 480 cells from 2,000 pictures
// with a limit of twice each picture's share, and 160 x 120 cells from 300
// pictures with a limit of 64 (every copy needed). Prints, side by side, the
// mean distance, the first and last tenth of the rows, SSIM at 4 pixels a
// cell, the closest copies, the time and the peak memory of the process (run
// one workload and order per process, e.g. --benchmark_filter=small/best, for
// a peak of its own). --pictures DIR writes each workload's source and both
// mosaics side by side as DIR/<workload>.png, every cell its picture's colour.

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "document/wizard_defaults.h"
#include "engine/fidelity.h"
#include "engine/placement.h"
#include "imageio/row_writer.h"

namespace {

using namespace tsx;

struct Workload {
    const char* name;
    int cols, rows, pictures, limit;
};
const Workload kWorkloads[] = { { "large", 640, 480, 2000, 2 * ((640 * 480 + 1999) / 2000) },
                                { "small", 160, 120, 300, 64 } };

constexpr int kPixelsPerCell = kFidelityPixelsPerCell;

// A photograph-like source at kPixelsPerCell a cell: gradients, a soft
// blob, grain; the cells take its colour at their centres.
TDIB makeSource(const Workload& w)
{
    std::mt19937 rng(99);
    std::normal_distribution<double> grain(0, 6);
    TDIB source;
    source.Allocate(w.cols * kPixelsPerCell, w.rows * kPixelsPerCell, 24);
    const double cx = 0.3 * w.cols, cy = 0.65 * w.rows;
    for (int py = 0; py < source.Height(); ++py) {
        uint8_t* p = source.RowPointer(py);
        const double y = (py + 0.5) / kPixelsPerCell - 0.5, fy = y / w.rows;
        for (int px = 0; px < source.Width(); ++px, p += 3) {
            const double x = (px + 0.5) / kPixelsPerCell - 0.5, fx = x / w.cols;
            const double blob = 90 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (0.05 * w.cols * w.cols));
            p[2] = uint8_t(std::clamp(40 + 190 * fx + blob + grain(rng), 0.0, 255.0));
            p[1] = uint8_t(std::clamp(80 + 100 * fy + 0.5 * blob + grain(rng), 0.0, 255.0));
            p[0] = uint8_t(std::clamp(220 - 160 * fy + grain(rng), 0.0, 255.0));
        }
    }
    return source;
}

std::unique_ptr<MosaicJob> makeJob(const Workload& w, TDIB& source, bool together)
{
    std::mt19937 rng(7);
    auto job = std::make_unique<MosaicJob>();
    MosaicSettings& s = job->settings;
    s = wizardDefaultSettings();
    s.rows = w.rows;
    s.cols = w.cols;
    s.randomLevel = 1;
    s.noClose = false;
    s.limitRepeat = true;
    s.maxRepeat = w.limit;
    job->placementOrder = together ? PlacementOrder::Together : PlacementOrder::Rows;
    job->cellColourRaster.Allocate(w.cols, w.rows, 24);
    for (int y = 0; y < w.rows; ++y)
        for (int x = 0; x < w.cols; ++x)
            std::memcpy(job->cellColourRaster.RowPointer(y) + 3 * x,
                        source.RowPointer(y * kPixelsPerCell + kPixelsPerCell / 2) + 3 * (x * kPixelsPerCell + kPixelsPerCell / 2), 3);
    for (int i = 0; i < w.pictures; ++i)
        appendSignature(job->signatureStream, CellSignature{ uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0, 0 });
    return job;
}

// The mosaic as it reads from a distance: each cell its picture's colour.
TDIB drawCells(const MosaicJob& job)
{
    const MosaicSettings& s = job.settings;
    TDIB out;
    out.Allocate(s.cols * kPixelsPerCell, s.rows * kPixelsPerCell, 24);
    for (int py = 0; py < out.Height(); ++py) {
        uint8_t* p = out.RowPointer(py);
        for (int px = 0; px < out.Width(); ++px, p += 3) {
            const CellPlacement& c = job.placementGrid.at(px / kPixelsPerCell, py / kPixelsPerCell);
            const CellSignature g = signatureAt(job.signatureStream, size_t(std::max(c.imageIndex, 0)));
            p[0] = g.blue;
            p[1] = g.green;
            p[2] = g.red;
        }
    }
    return out;
}

const char* g_pictures = nullptr;  // --pictures DIR

// source | row order | best overall, a gap of white between
void writeSideBySide(const Workload& w, TDIB& source, TDIB& scan, TDIB& best)
{
    const int gap = 8, width = 3 * source.Width() + 2 * gap;
    TDIB out;
    out.Allocate(width, source.Height(), 24);
    for (int y = 0; y < source.Height(); ++y) {
        uint8_t* row = out.RowPointer(y);
        std::memset(row, 255, size_t(width) * 3);
        TDIB* parts[] = { &source, &scan, &best };
        for (int i = 0; i < 3; ++i)
            std::memcpy(row + 3 * i * (source.Width() + gap), parts[i]->RowPointer(y), size_t(source.Width()) * 3);
    }
    const std::string file = std::string(g_pictures) + "/" + w.name + ".png";
    ImageWriteOptions options;
    options.kind = ImageFileKind::Png;
    writeImageFile(out, file, options);
    std::printf("%s: source, row order and best overall side by side in %s\n", w.name, file.c_str());
}

void place(benchmark::State& state, const Workload& w, bool together)
{
    static TDIB scanDrawn;  // for the side-by-side picture, once best is drawn
    for (auto _ : state) {
        TDIB source = makeSource(w);
        auto job = makeJob(w, source, together);
        Random random;
        random.setState(12345);
        const auto start = std::chrono::steady_clock::now();
        placeCellsUnseeded(*job, random, w.pictures);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const MatchFigures f = matchFigures(job->settings, job->placementGrid);
        TDIB drawn = drawCells(*job);
        const double ssim = structuralSimilarity(drawn, source);
        std::printf("%s %dx%d, %d pictures, limit %d, %s: mean %.1f, first tenth %.1f, last tenth %.1f (%.2fx), "
                    "SSIM %.3f, closest copies %d, %.1f %% within %d, %.2f s, peak %.0f MB\n",
                    w.name, w.cols, w.rows, w.pictures, w.limit, together ? "best" : "scan", f.meanDistance,
                    f.firstTenthMean, f.lastTenthMean, f.lastTenthMean / std::max(f.firstTenthMean, 1e-9), ssim,
                    f.closestCopies, 100 * f.nearCopyShare, kNearCopyCells - 1, seconds,
                    double(usage.ru_maxrss) / 1024.0);
        if (g_pictures && !together)
            scanDrawn = drawn;
        else if (g_pictures && scanDrawn.Width() == drawn.Width())
            writeSideBySide(w, source, scanDrawn, drawn);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--pictures") {
            g_pictures = argv[i + 1];
            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    for (const Workload& w : kWorkloads)
        for (bool together : { false, true })
            benchmark::RegisterBenchmark((std::string(w.name) + (together ? "/best" : "/scan")).c_str(),
                                         [&w, together](benchmark::State& s) { place(s, w, together); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
