// Row-order placement against all cells planned together, on the two
// workloads a limited photo pool meets: 640 x 480 cells from 2,000 pictures
// with a limit of twice each picture's share, and 160 x 120 cells from 300
// pictures with a limit of 64 (every copy needed). Prints, side by side, the
// mean distance, the first and last tenth of the rows, the closest copies,
// the time and the peak memory of the process (run one workload and order
// per process, e.g. --benchmark_filter=small/best, for a peak of its own).

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "document/wizard_defaults.h"
#include "engine/fidelity.h"
#include "engine/placement.h"

namespace {

using namespace tsx;

struct Workload {
    const char* name;
    int cols, rows, pictures, limit;
};
const Workload kWorkloads[] = { { "large", 640, 480, 2000, 2 * ((640 * 480 + 1999) / 2000) },
                                { "small", 160, 120, 300, 64 } };

// photograph-like cells: gradients, a soft blob, grain
std::unique_ptr<MosaicJob> makeJob(const Workload& w, bool together)
{
    std::mt19937 rng(99);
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
    std::normal_distribution<double> grain(0, 6);
    for (int y = 0; y < w.rows; ++y) {
        uint8_t* p = job->cellColourRaster.RowPointer(y);
        const double fy = double(y) / w.rows, cx = 0.3 * w.cols, cy = 0.65 * w.rows;
        for (int x = 0; x < w.cols; ++x, p += 3) {
            const double fx = double(x) / w.cols;
            const double blob = 90 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (0.05 * w.cols * w.cols));
            p[2] = uint8_t(std::clamp(40 + 190 * fx + blob + grain(rng), 0.0, 255.0));
            p[1] = uint8_t(std::clamp(80 + 100 * fy + 0.5 * blob + grain(rng), 0.0, 255.0));
            p[0] = uint8_t(std::clamp(220 - 160 * fy + grain(rng), 0.0, 255.0));
        }
    }
    for (int i = 0; i < w.pictures; ++i)
        appendSignature(job->signatureStream, CellSignature{ uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0, 0 });
    return job;
}

void place(benchmark::State& state, const Workload& w, bool together)
{
    for (auto _ : state) {
        auto job = makeJob(w, together);
        Random random;
        random.setState(12345);
        const auto start = std::chrono::steady_clock::now();
        placeCellsUnseeded(*job, random, w.pictures);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        const MatchFigures f = matchFigures(job->settings, job->placementGrid);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%s %dx%d, %d pictures, limit %d, %s: mean %.1f, first tenth %.1f, last tenth %.1f (%.2fx), "
                    "closest copies %d, %.1f %% within %d, %.2f s, peak %.0f MB\n",
                    w.name, w.cols, w.rows, w.pictures, w.limit, together ? "best" : "scan", f.meanDistance,
                    f.firstTenthMean, f.lastTenthMean, f.lastTenthMean / std::max(f.firstTenthMean, 1e-9),
                    f.closestCopies, 100 * f.nearCopyShare, kNearCopyCells - 1, seconds,
                    double(usage.ru_maxrss) / 1024.0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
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
