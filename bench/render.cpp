// Drawing a 640 × 640-cell mosaic of 32 × 32-pixel cells from 2,000 JPEG
// pictures of 256 × 256: wall time and peak memory of one render, and the
// ratio to decoding the picture anew for every cell (timed on a sample of
// cells and scaled up to all of them).

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include "engine/render.h"
#include "document/wizard_defaults.h"
#include "bench_sink.h"

namespace {

using namespace tsx;
namespace fs = std::filesystem;

constexpr int kPictures = 2000;
constexpr int kPictureSide = 256;
// 640 cells of 32 pixels give a mosaic 20,480 pixels on each side.
constexpr int kSide = 640;
constexpr int kCell = 32;

// Takes rows packed as RGB, width × 3 bytes each, and writes them at quality 85.
void writeJpeg(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const row pointers, but it only reads the row.
        JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(cinfo.next_scanline) * size_t(width) * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

// Pictures kept between runs: a gradient and a soft disc in colours of its own.
std::vector<std::string> benchPictures()
{
    // A fixed folder in the temporary directory, so pictures written by one run are reused by the
    // next.
    const fs::path dir = fs::temp_directory_path() / "tesserix-bench-render";
    fs::create_directories(dir);
    std::vector<std::string> paths;
    std::mt19937 rng(5);
    std::vector<uint8_t> rgb(size_t(kPictureSide) * kPictureSide * 3);
    for (int i = 0; i < kPictures; ++i) {
        // The colour and centre are drawn before the existence check, so each picture's parameters
        // stay the same whether or not earlier files were skipped.
        const int base[3] = {int(rng() % 256), int(rng() % 256), int(rng() % 256)};
        const int cx = int(rng() % kPictureSide), cy = int(rng() % kPictureSide);
        char name[32];
        std::snprintf(name, sizeof name, "pic%04d.jpg", i);
        const fs::path path = dir / name;
        paths.push_back(path.string());
        // An existing file is never rewritten, so a change to the drawing shows only once the
        // folder is cleared.
        if (fs::exists(path))
            continue;
        for (int y = 0; y < kPictureSide; ++y)
            for (int x = 0; x < kPictureSide; ++x) {
                // The disc adds at most 80 and falls to 80 / e at a squared distance of 3,000,
                // about 55 pixels out.
                const double disc = 80 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 3000.0);
                uint8_t* p = &rgb[(size_t(y) * kPictureSide + size_t(x)) * 3];
                for (int ch = 0; ch < 3; ++ch)
                    p[ch] = uint8_t(std::clamp(base[ch] + (ch == 0 ? x : y) / 4 - 32 + disc, 0.0, 255.0));
            }
        writeJpeg(path.string(), rgb, kPictureSide, kPictureSide);
    }
    return paths;
}

double g_renderSeconds = 0, g_perCellSeconds = 0;
long g_peakMB = 0;
bool g_ok = false;

void renderFullMosaic(benchmark::State& state)
{
    const std::vector<std::string> paths = benchPictures();
    auto job = std::make_unique<MosaicJob>();
    MosaicSettings& s = job->settings;
    s = wizardDefaultSettings();
    s.rows = s.cols = kSide;
    s.cellWidth = s.cellHeight = kCell;
    s.mosaicWidth = s.mosaicHeight = kSide * kCell;
    std::mt19937 rng(17);
    // Each cell gets a random picture and offsets from −30 to 30 (rng() % 61 − 30).
    for (int c = 0; c < kSide; ++c)
        for (int r = 0; r < kSide; ++r)
            job->placementGrid.at(c, r) =
                CellPlacement{int(rng() % kPictures), int(rng() % 61) - 30, int(rng() % 61) - 30, int(rng() % 61) - 30, 1};
    // The full 24-bit raster of 1,200 MB is allocated once, outside the timed loop.
    job->mosaicImage.Allocate(s.mosaicWidth, s.mosaicHeight, 24);

    for (auto _ : state) {
        bench::ResultSink sink(&job->mosaicImage);
        const auto start = std::chrono::steady_clock::now();
        Random random;
        renderMosaic(*job, random, RenderSources{paths, {}}, sink);
        g_renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_ok = sink.ok;
        if (!sink.ok)
            std::fprintf(stderr, "render failed: %s\n", sink.error.c_str());
        state.SetIterationTime(g_renderSeconds);
    }
    // On Linux ru_maxrss is in kilobytes; it is the peak of the whole process, including picture
    // making and the mosaic raster.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    g_peakMB = usage.ru_maxrss / 1024;

    // The same per-cell work with a fresh decode for every cell, on a sample.
    constexpr int kSample = 3000;
    TDIB cell;
    cell.Allocate(kCell, kCell, 24);
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kSample; ++k) {
        // The sample walks the placements in the render's own grid, columns first: 3,000 cells
        // cover rows 0 to 4 of every column.
        const CellPlacement& p = job->placementGrid.at(k % kSide, k / kSide);
        TPicture picture;
        // Each sampled cell decodes its whole picture again, which is the cost the render's result
        // is measured against.
        LoadPicture(paths[size_t(p.imageIndex)], picture);
        stretchAreaAverage(*picture.Graphic()->PixelRaster(), TRect{0, 0, kPictureSide, kPictureSide}, cell,
                           TRect{0, 0, kCell, kCell});
        adjustColours(cell, -p.redOffset, -p.greenOffset, -p.blueOffset, false);
    }
    // Scaled up by 409,600 / 3,000, about 136.5, to stand for every cell.
    g_perCellSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                       (double(kSide) * kSide / kSample);
    state.counters["peak_MB"] = double(g_peakMB);
}
BENCHMARK(renderFullMosaic)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The mosaic size 20,480 × 20,480 × 3 = 1,258,291,200 still fits in an int and prints as 1,200
    // MB.
    std::printf("render 640x640 cells of 32x32 from 2000 JPEGs: %.2f s, peak memory %ld MB (mosaic %d MB); "
                "decoding per cell would take ~%.1f s: %.1fx\n",
                g_renderSeconds, g_peakMB, kSide * kCell * kSide * kCell * 3 / (1 << 20), g_perCellSeconds,
                g_perCellSeconds / g_renderSeconds);
    // g_ok is set only inside the benchmark loop, so a run that filters the benchmark out exits 1.
    return g_ok ? 0 : 1;
}
