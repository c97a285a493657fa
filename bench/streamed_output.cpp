// The batch tool's way of drawing a mosaic, one band of cell rows at a time
// into its file on every core, against the same command of another build of
// the tool (--baseline, e.g. the build this one grew from) and against
// drawing the whole raster in memory on one drawing thread and writing it
// after: 640 × 480 cells of 32 × 32 pixels (20480 × 15360) from 500
// pictures to BMP, each in a process of its own, with its peak memory and
// wall time, and the files compared byte for byte. The two tools run
// `render --project` on the same project twice each, in turns, and the
// faster run of each counts. Then a poster to TIFF (Deflate, 300 dpi) from
// flat pictures through this build's tool, read back: its size, resolution
// and the colour of a sample of cells.
//   bench_streamed_output [work folder] [--baseline PATH] [--full-poster]
// The poster is 320 × 320 cells of 64 px (20480 × 20480) unless
// --full-poster asks for 640 × 640 (40960 × 40960, 5 GB of pixels).
// Exits 1 when a figure is missed.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <tiffio.h>

#include "bench_sink.h"
#include "document/mosaic_size.h"
#include "document/project_file.h"
#include "document/session.h"
#include "document/wizard_defaults.h"

namespace {

using namespace tsx;
namespace fs = std::filesystem;

constexpr int kPictures = 500;

struct Run {
    double seconds = 0;
    double peakMB = 0;
    double cpuSeconds = 0;
    bool ok = false;
};

// Runs body in a child process: its wall time and peak resident memory.
template <class Body>
Run inChild(Body body)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body() ? 0 : 1);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMB = double(usage.ru_maxrss) / 1024.0;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Runs a batch tool with these arguments in a process of its own.
Run runTool(const std::string& tool, const std::vector<std::string>& args)
{
    return inChild([&] {
        std::vector<char*> argv{const_cast<char*>(tool.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        std::fprintf(stderr, "cannot run %s\n", tool.c_str());
        return false;
    });
}

// The faster of two runs, with the higher peak of the two.
Run betterOf(const Run& a, const Run& b)
{
    Run best = a.seconds <= b.seconds ? a : b;
    best.peakMB = std::max(a.peakMB, b.peakMB);
    best.ok = a.ok && b.ok;
    return best;
}

// Flat pictures of kPictures colours and a gradient source, made once.
void makePictures(const fs::path& work)
{
    const fs::path folder = work / "flat";
    if (fs::exists(folder / ".complete"))
        return;
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::mt19937 random(7);
    for (int k = 0; k < kPictures; ++k) {
        TDIB dib;
        dib.Allocate(40, 30, 24);
        const uint8_t b = uint8_t(random()), g = uint8_t(random()), r = uint8_t(random());
        for (int y = 0; y < 30; ++y) {
            uint8_t* p = dib.RowPointer(y);
            for (int x = 0; x < 40; ++x, p += 3) {
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
        }
        dib.WriteBmp((folder / ("p" + std::to_string(k) + ".bmp")).string());
    }
    TDIB source;
    source.Allocate(640, 480, 24);
    for (int y = 0; y < 480; ++y) {
        uint8_t* p = source.RowPointer(y);
        for (int x = 0; x < 640; ++x, p += 3) {
            p[0] = uint8_t(x * 255 / 639);
            p[1] = uint8_t(y * 255 / 479);
            p[2] = uint8_t(255 - (x + y) * 255 / 1118);
        }
    }
    source.WriteBmp((work / "source.bmp").string());
    std::ofstream(folder / ".complete") << "";
}

// A placed session of rows × cols cells of side pixels, as `make` places it.
void placeSession(Session& session, const fs::path& work, int rows, int cols, int side)
{
    MosaicJob& job = session.job;
    job.settings = wizardDefaultSettings();
    LoadPicture((work / "source.bmp").string(), job.sourcePicture);
    session.sourceFileName = (work / "source.bmp").string();
    recomputeSize(job.settings, rows, cols, side, side);
    buildCellColourRaster(job.sourcePicture, job.settings, job.cellColourRaster);
    if (session.imageList.count() == 0)
        session.imageList.loadFolder((work / "flat").string());
    placeJob(session, CreationOptions{}, 1);
}

bool sameFiles(const std::string& a, const std::string& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), std::streamsize(ba.size()));
        fb.read(bb.data(), std::streamsize(bb.size()));
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), size_t(fa.gcount())) != 0)
            return false;
        if (fa.gcount() == 0)
            return true;
    }
}

// The poster's size, resolution, and the centre pixel of sampled cells
// against the colour each flat picture is shifted to: its cell's colour.
bool checkPoster(const std::string& file, const MosaicJob& job)
{
    const MosaicSettings& s = job.settings;
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    if (!tif)
        return false;
    uint32_t width = 0, height = 0;
    float xres = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    bool ok = int(width) == s.mosaicWidth && int(height) == s.mosaicHeight && xres == 300.f;
    std::printf("poster read back: %u x %u pixels at %.0f dpi\n", width, height, double(xres));
    std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
    std::mt19937 random(11);
    int checked = 0, wrong = 0;
    // compressed strips are read top-down: one sampled row per sampled cell row
    for (int r = 0; r < s.rows; r += 1 + int(random() % 37)) {
        const uint32_t y = uint32_t(r * s.cellHeight + s.cellHeight / 2);
        for (uint32_t read = y - uint32_t(s.cellHeight / 2); read <= y; ++read)
            if (TIFFReadScanline(tif, row.data(), read, 0) != 1)
                return false;
        for (int k = 0; k < 8; ++k) {
            const int c = int(random() % uint32_t(s.cols));
            const uint8_t* want = job.cellColourRaster.ScanLine(r) + 3 * c;  // blue, green, red
            const uint8_t* got = row.data() + 3 * size_t(c * s.cellWidth + s.cellWidth / 2);
            ++checked;
            if (got[0] != want[2] || got[1] != want[1] || got[2] != want[0])
                ++wrong;
        }
    }
    TIFFClose(tif);
    std::printf("poster cells checked: %d, wrong: %d\n", checked, wrong);
    return ok && wrong == 0 && checked > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path work = "bench-stream-work";
    std::string baseline;
    bool fullPoster = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--full-poster")
            fullPoster = true;
        else if (arg == "--baseline" && i + 1 < argc)
            baseline = fs::absolute(argv[++i]).string();
        else
            work = arg;
    }
    const std::string tool = TESSERIX_CLI;
    fs::create_directories(work);
    makePictures(work);
    bool pass = true;

    {
        Session session;
        placeSession(session, work, 480, 640, 32);
        const std::string project = (work / "stream.tsx").string();
        saveProject(project, session.job, session.imageList);
        const std::string memoryFile = (work / "memory.bmp").string(), streamedFile = (work / "streamed.bmp").string(),
                          baselineFile = (work / "baseline.bmp").string();
        for (const std::string& f : {memoryFile, streamedFile, baselineFile})
            fs::remove(f);
        const std::vector<std::string> streamedArgs{"render", "--project", project, "--out", streamedFile, "--quiet"};
        const std::vector<std::string> baselineArgs{"render", "--project", project, "--out", baselineFile, "--quiet"};

        Run streamed, before;
        if (baseline.empty()) {
            streamed = runTool(tool, streamedArgs);
        } else {
            // in turns, so a disk busy with the last file's pages slows both alike
            const Run before1 = runTool(baseline, baselineArgs);
            const Run streamed1 = runTool(tool, streamedArgs);
            const Run before2 = runTool(baseline, baselineArgs);
            const Run streamed2 = runTool(tool, streamedArgs);
            before = betterOf(before1, before2);
            streamed = betterOf(streamed1, streamed2);
            std::printf("render --project, this tool: %.2f s and %.2f s; baseline: %.2f s and %.2f s\n",
                        streamed1.seconds, streamed2.seconds, before1.seconds, before2.seconds);
        }
        // the desktop's way: every band put into the whole raster
        const Run memory = inChild([&] {
            sizeMosaicForProject(session.job);
            const PreparedRender render = prepareRender(session);
            bench::ResultSink sink(&session.job.mosaicImage);
            RenderOptions options;
            options.drawThreads = 1;
            runRender(render, sink, options);
            if (sink.ok)
                session.job.mosaicImage.WriteBmp(memoryFile);
            else
                std::fprintf(stderr, "render failed: %s\n", sink.error.c_str());
            return sink.ok;
        });
        const bool same = memory.ok && streamed.ok && sameFiles(memoryFile, streamedFile);
        std::printf("640 x 480 cells of 32 px (20480 x 15360) from %d pictures to BMP, %u cores:\n", kPictures,
                    std::thread::hardware_concurrency());
        std::printf("  in memory, one drawing thread: %.1f s (cpu %.1f s), peak %.0f MB\n", memory.seconds,
                    memory.cpuSeconds, memory.peakMB);
        std::printf("  streamed by this tool:         %.1f s (cpu %.1f s), peak %.1f MB (goal: under 48 MB)\n",
                    streamed.seconds, streamed.cpuSeconds, streamed.peakMB);
        std::printf("  wall time ratio streamed / in memory: %.2f (at most 0.60)\n", streamed.seconds / memory.seconds);
        std::printf("  peak memory ratio streamed / in memory: %.3f\n", streamed.peakMB / memory.peakMB);
        std::printf("  files byte-identical: %s (%ju bytes)\n", same ? "yes" : "NO",
                    uintmax_t(fs::exists(streamedFile) ? fs::file_size(streamedFile) : 0));
        pass = pass && same && streamed.peakMB < 48 && streamed.seconds <= 0.6 * memory.seconds;
        if (!baseline.empty()) {
            const bool sameAsBefore = before.ok && streamed.ok && sameFiles(baselineFile, streamedFile);
            std::printf("  streamed by the baseline tool: %.1f s (cpu %.1f s), peak %.1f MB\n", before.seconds,
                        before.cpuSeconds, before.peakMB);
            std::printf("  wall time ratio this tool / baseline: %.2f (no slower: at most 1.00)\n",
                        streamed.seconds / before.seconds);
            std::printf("  peak memory this tool / baseline: %.1f MB / %.1f MB = %.2f\n", streamed.peakMB,
                        before.peakMB, streamed.peakMB / before.peakMB);
            std::printf("  baseline file byte-identical: %s\n", sameAsBefore ? "yes" : "NO");
            pass = pass && sameAsBefore && streamed.seconds <= before.seconds;
        } else {
            std::printf("  (no --baseline tool given: nothing to compare this tool with)\n");
        }
        for (const std::string& f : {memoryFile, streamedFile, baselineFile, project})
            fs::remove(f);
    }

    {
        const int side = fullPoster ? 640 : 320;
        Session session;
        placeSession(session, work, side, side, 64);
        const std::string posterFile = (work / "poster.tif").string(), project = (work / "poster.tsx").string();
        saveProject(project, session.job, session.imageList);
        const Run poster = runTool(tool, {"render", "--project", project, "--out", posterFile, "--compression",
                                          "deflate", "--dpi", "300", "--quiet"});
        std::printf("poster of %d x %d cells of 64 px (%d x %d) to TIFF, Deflate, 300 dpi:\n", side, side, side * 64,
                    side * 64);
        std::printf("  %.1f s, peak %.0f MB (at most 256 MB), file %ju bytes, pixels %.2f GB\n", poster.seconds,
                    poster.peakMB, uintmax_t(fs::exists(posterFile) ? fs::file_size(posterFile) : 0),
                    double(side) * 64 * side * 64 * 3 / 1e9);
        const bool readBack = poster.ok && checkPoster(posterFile, session.job);
        pass = pass && readBack && poster.peakMB <= 256;
        fs::remove(posterFile);
        fs::remove(project);
    }
    std::printf("%s\n", pass ? "all figures met" : "FIGURES MISSED");
    return pass ? 0 : 1;
}
