// Placement of 640 × 640 cells against 2,000 signatures (level 8, neighbour
// rule, use-all), fast placement against the plain transcription of the
// rules, on the same job in one run. Prints the time ratio and checks that
// both placed every cell alike.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "../tests/unit/engine_literal_placement.h"
#include "engine/placement.h"
#include "document/wizard_defaults.h"

namespace {

using namespace tsx;

// 640 × 640 is 409,600 cells to fill from 2,000 signatures, about 205 cells for each signature.
constexpr int kSide = 640;
constexpr int kPictures = 2000;

// kFields counts the fields and sizes the arrays below, so kFieldNames must list the names in the
// enum's order.
enum Field { kPhoto, kFlat, kNoise, kFields };
const char* const kFieldNames[kFields] = {"photo-like cells", "four flat colours", "uniform noise"};

// A photograph-like cell colour field (smooth gradients, a soft blob, some
// grain); a handful of flat colours, where the tie rules decide; or noise,
// where no two neighbouring cells look alike.
std::unique_ptr<MosaicJob> makeJob(Field field)
{
    const bool fewColours = field == kFlat;
    // A fixed seed, drawn afresh in each call, makes the two jobs built for a field identical in
    // raster and signatures, which is what lets their placements be compared.
    std::mt19937 rng(99);
    auto job = std::make_unique<MosaicJob>();
    MosaicSettings& s = job->settings;
    s = wizardDefaultSettings();
    s.rows = s.cols = kSide;
    s.randomLevel = 8;
    s.noClose = true;
    s.useAll = true;
    const uint8_t palette[4][3] = {{30, 60, 90}, {200, 180, 40}, {90, 160, 70}, {240, 240, 240}};
    job->cellColourRaster.Allocate(kSide, kSide, 24);
    std::normal_distribution<double> grain(0, 6);
    for (int y = 0; y < kSide; ++y) {
        uint8_t* p = job->cellColourRaster.RowPointer(y);
        for (int x = 0; x < kSide; ++x, p += 3) {
            if (fewColours) {
                // Squares of 80 pixels, eight to a side, cycle through the four colours: x = 80, y
                // = 0 takes palette entry 1, and x = 0, y = 80 takes entry 3.
                const auto* c = palette[((x / 80) + (y / 80) * 3) % 4];
                // The raster holds blue, green, red, so the palette entry is written reversed,
                // while the signatures below take it in its own order; a flat cell and a signature
                // of the same entry then carry the same colour.
                p[0] = c[2], p[1] = c[1], p[2] = c[0];
                continue;
            }
            if (field == kNoise) {
                p[0] = uint8_t(rng()), p[1] = uint8_t(rng()), p[2] = uint8_t(rng());
                continue;
            }
            // A soft blob centred at (200, 420) with a peak of 90; at a distance of about 141
            // pixels (squared distance 20,000) it has fallen to 90 / e, about 33.
            const double blob = 90 * std::exp(-((x - 200.0) * (x - 200.0) + (y - 420.0) * (y - 420.0)) / 20000.0);
            // Clamping before the cast keeps grain from wrapping past 0 or 255; red rises along x
            // from 40 to about 232, green along y, and blue falls along y from 220 to about 60.
            p[2] = uint8_t(std::clamp(40 + 0.3 * x + blob + grain(rng), 0.0, 255.0));
            p[1] = uint8_t(std::clamp(80 + 0.2 * y + 0.5 * blob + grain(rng), 0.0, 255.0));
            p[0] = uint8_t(std::clamp(220 - 0.25 * y + grain(rng), 0.0, 255.0));
        }
    }
    for (int i = 0; i < kPictures; ++i) {
        if (fewColours) {
            const auto* c = palette[rng() % 4];
            appendSignature(job->signatureStream, CellSignature{c[0], c[1], c[2], 0, 0});
        } else {
            appendSignature(job->signatureStream,
                            CellSignature{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0, 0});
        }
    }
    return job;
}

// Indexed [field][0 for fast, 1 for literal]; written by the benchmark and read by main once the
// benchmarks have run.
double g_seconds[kFields][2];  // [field][literal]
// Every field starts out equal, so a field that is filtered out cannot fail the run.
bool g_same[kFields] = {true, true, true};

double placeAndTime(MosaicJob& job, bool literal)
{
    // Both placements are reseeded to the same state, so any difference in their grids comes from
    // the placement code alone.
    Random random;
    random.setState(12345);
    const auto start = std::chrono::steady_clock::now();
    if (literal)
        test::literalPlaceCells(job, random, kPictures);
    else
        placeCellsUnseeded(job, random, kPictures);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void comparePlacements(benchmark::State& state)
{
    const auto field = Field(state.range(0));
    for (auto _ : state) {
        // Each placement gets a job of its own, since placing writes the job's placementGrid and
        // workingSignatures.
        auto fast = makeJob(field);
        auto literal = makeJob(field);
        g_seconds[field][0] = placeAndTime(*fast, false);
        g_seconds[field][1] = placeAndTime(*literal, true);
        g_same[field] = fast->placementGrid == literal->placementGrid &&
                        fast->workingSignatures == literal->workingSignatures;
        // The manual time reported to the library is the fast placement's alone; the literal time
        // goes out as a counter.
        state.SetIterationTime(g_seconds[field][0]);
    }
    state.counters["literal_s"] = g_seconds[field][1];
    state.counters["ratio"] = g_seconds[field][1] / g_seconds[field][0];
}
// One iteration, because each runs two full placements of 409,600 cells.
BENCHMARK(comparePlacements)->Arg(kPhoto)->Arg(kFlat)->Arg(kNoise)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool same = true;
    for (int k = 0; k < kFields; ++k) {
        // A field whose benchmark did not run keeps its zero seconds and is skipped, which also
        // avoids dividing by zero.
        if (g_seconds[k][0] <= 0)
            continue;  // filtered out
        std::printf("placement 640x640 x 2000, %s: fast %.3f s, literal %.3f s, literal/fast %.1fx, %s\n",
                    kFieldNames[k], g_seconds[k][0], g_seconds[k][1], g_seconds[k][1] / g_seconds[k][0],
                    g_same[k] ? "identical placements" : "PLACEMENTS DIFFER");
        same = same && g_same[k];
    }
    // Exits 1 when any field that ran placed its cells differently.
    return same ? 0 : 1;
}
