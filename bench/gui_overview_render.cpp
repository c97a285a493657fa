// How much a visible overview window slows a render down: the same job of
// 640 x 640 cells of 32 x 32 pixels from 2,000 pictures of 256 x 256,
// rendered through the main window with the overview hidden and shown,
// alternately, in one run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include "tests/support/scripted_dialogs.h"
#include "widgets/dialogs.h"
#include "app/main_window.h"
#include "app/overview_window.h"
#include "../tests/gui/gui_test_support.h"
#include "engine/mosaic_job.h"
#include "document/image_list.h"
#include "document/wizard_defaults.h"

using namespace tsx;

namespace {

// Builds 2,000 generated BMP pictures in a temporary folder and a fixed placement grid in the
// shared mosaic job. It then renders that job through the main window many times, with the
// overview toggled to hidden or shown before each render. Each render's wall seconds and
// whole-process CPU seconds go into global vectors indexed by the shown flag. After the
// benchmarks, main times direct overview redraws and prints medians and their ratios. The forms
// must exist and be shown before makePictures and any render.
constexpr int kCells = 640;
constexpr int kCellSide = 32;
constexpr int kPictures = 2000;
constexpr int kPictureSide = 256;

QTemporaryDir* g_pictures = nullptr;
// Both arrays are indexed directly by the bool overviewShown, so false is slot 0 and true is slot
// 1.
std::vector<double> g_seconds[2];     // hidden, shown
std::vector<double> g_cpuSeconds[2];  // the whole process, all threads

// Adds user and system time, seconds and microseconds separately, then combines them: 2 s 500000
// µs plus 0 s 600000 µs gives 2 + 1.1 = 3.1 s.
double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void makePictures()
{
    g_pictures = new QTemporaryDir;
    std::vector<std::string> paths;
    for (int i = 0; i < kPictures; ++i) {
        TDIB dib;
        dib.Allocate(kPictureSide, kPictureSide, 24);
        for (int y = 0; y < kPictureSide; ++y) {
            uint8_t* p = dib.RowPointer(y);
            for (int x = 0; x < kPictureSide; ++x, p += 3) {
                // The uint8_t casts wrap, so the channels cycle through 0..255 and each picture
                // index i shifts the pattern.
                p[0] = uint8_t(i * 4 + x);
                p[1] = uint8_t(i * 37 + y);
                p[2] = uint8_t(255 - i * 3 + (x ^ y));
            }
        }
        const std::string path = QFile::encodeName(g_pictures->filePath(QStringLiteral("p%1.bmp").arg(i))).toStdString();
        dib.WriteBmp(path);
        paths.push_back(path);
    }
    MosaicJob& job = mosaicJob();
    job.settings = wizardDefaultSettings();
    job.settings.rows = kCells;
    job.settings.cols = kCells;
    job.settings.cellWidth = kCellSide;
    job.settings.cellHeight = kCellSide;
    job.settings.mosaicWidth = kCells * kCellSide;
    job.settings.mosaicHeight = kCells * kCellSide;
    job.settings.allowVFlip = false;
    job.settings.allowHFlip = false;
    for (int r = 0; r < kCells; ++r)
        for (int c = 0; c < kCells; ++c)
            job.placementGrid.at(c, r) = CellPlacement{ (c * 7 + r * 13) % kPictures, (c % 21) - 10, (r % 17) - 8, 5, 1 };
    // The list is cleared first, so the job's picture indices 0..1999 match the append order of
    // paths.
    imageList().clear();
    for (const std::string& path : paths)
        imageList().append(path, CellSignature{});
}

// A click toggles the overview, so it is pressed only when its state differs from the wanted one.
double renderOnce(bool overviewShown)
{
    if (Form1->btoverview->isChecked() != overviewShown)
        Form1->btoverview->click();
    Form1->sizeMosaic(kCells * kCellSide, kCells * kCellSide);
    // The spy is made before startRender so that a renderEnded emitted early is not missed.
    QSignalSpy ended(Form1, &TForm1::renderEnded);
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    Form1->startRender();
    // Waits at most 600000 ms, ten minutes. A timeout or a false first argument ends the whole
    // process with status 1.
    if (!ended.wait(600000) || !ended.at(0).at(0).toBool()) {
        std::fprintf(stderr, "render failed\n");
        std::exit(1);
    }
    // Process CPU time counts every thread, so work the overview does beside the render shows up
    // here even when wall time hides it.
    g_cpuSeconds[overviewShown].push_back(processCpuSeconds() - cpuStart);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void renderWithOverview(benchmark::State& state)
{
    const bool shown = state.range(0) != 0;
    for (auto _ : state) {
        const double seconds = renderOnce(shown);
        // With UseManualTime, the reported time is the render alone, without the overview toggle
        // and the resize.
        state.SetIterationTime(seconds);
        g_seconds[shown].push_back(seconds);
    }
    state.SetLabel(shown ? "overview shown" : "overview hidden");
}

}  // namespace

// Takes a copy and returns the upper middle: 5 values give index 2, and 4 values also give index
// 2. Returns 0 when empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Alternating runs, so drift in the machine's load hits both sides alike.
BENCHMARK(renderWithOverview)
    ->ArgsProduct({ { 0, 1, 0, 1, 0, 1, 0, 1, 0, 1 } })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    // Falls back to offscreen only when no platform is set, so a platform chosen in the
    // environment still applies.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ScriptedDialogs dialogs;
    tsx::testing::createForms();
    Form1->show();
    makePictures();
    renderOnce(false);  // warms the file cache for both sides
    benchmark::RunSpecifiedBenchmarks();
    // What the overview adds when nothing runs in parallel: one full redraw
    // from the finished mosaic, the work a render spreads over its refreshes.
    if (!Form1->btoverview->isChecked())
        Form1->btoverview->click();
    // Three timed passes. Their median limits the effect of a single slow pass.
    std::vector<double> passes;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Form3->UpdateOverview();
        passes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("one full overview redraw: %.3f s = %.1f%% of the hidden render\n", median(passes),
                100 * median(passes) / median(g_seconds[0]));
    std::printf("render %d x %d cells of %d x %d: overview shown / hidden = %.3f (medians %.2f s / %.2f s)\n",
                kCells, kCells, kCellSide, kCellSide, median(g_seconds[1]) / median(g_seconds[0]),
                median(g_seconds[1]), median(g_seconds[0]));
    // on a machine with no core to spare, the wall time follows the CPU time
    std::printf("CPU time of the whole process: shown / hidden = %.3f (medians %.2f s / %.2f s)\n",
                median(g_cpuSeconds[1]) / median(g_cpuSeconds[0]), median(g_cpuSeconds[1]),
                median(g_cpuSeconds[0]));
    // The forms are destroyed before the picture folder is deleted.
    tsx::testing::destroyForms();
    delete g_pictures;
    benchmark::Shutdown();
    return 0;
}
