// The Deep Zoom pyramid against the layout viewers expect: level sizes
// halving and rounding up down to 1 x 1, tile counts, tile sizes with their
// overlap, and pixels that average the level above; and the web page made
// from it, stopped before it is put in place.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "batch_tool_support.h"
#include "document/web_page.h"
#include "engine/deep_zoom.h"
#include "engine/parallel.h"
#include "imageio/picture.h"
#include "raster/byte_io.h"

namespace tsx {
namespace {

namespace fs = std::filesystem;

int ceilShift(int size, int shift) { return int((int64_t(size) + (int64_t(1) << shift) - 1) >> shift); }

TEST(DeepZoom, LevelsHalveRoundingUpDownToOnePixel)
{
    for (auto [w, h] : {std::pair{40960, 40960}, {768, 640}, {517, 3}, {1, 1}, {257, 256}}) {
        const std::vector<DeepZoomLevel> levels = deepZoomLevels(w, h, 256);
        const int top = int(levels.size()) - 1;
        EXPECT_EQ(top, int(std::ceil(std::log2(double(std::max(w, h)))))) << w << " x " << h;
        EXPECT_EQ(levels[0].width, 1);
        EXPECT_EQ(levels[0].height, 1);
        for (int l = 0; l <= top; ++l) {
            EXPECT_EQ(levels[size_t(l)].width, ceilShift(w, top - l));
            EXPECT_EQ(levels[size_t(l)].height, ceilShift(h, top - l));
            EXPECT_EQ(levels[size_t(l)].columns, (levels[size_t(l)].width + 255) / 256);
            EXPECT_EQ(levels[size_t(l)].rows, (levels[size_t(l)].height + 255) / 256);
        }
    }
    EXPECT_EQ(deepZoomLevels(40960, 40960, 256).back().columns, 160);
    EXPECT_NE(deepZoomDescriptor(768, 640, {}).find("Overlap=\"1\" TileSize=\"256\">\n  <Size Width=\"768\" Height=\"640\"/>"),
              std::string::npos);
}

// A 300 x 133 picture of a gradient, fed in uneven bands, tiles of 64.
TEST(DeepZoom, EveryTileOfEveryLevelIsWrittenWithItsOverlapAndAveragedPixels)
{
    const fs::path dir = fs::temp_directory_path() / ("tesserix-dz-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const int w = 300, h = 133;
    TDIB image;
    image.Allocate(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.RowPointer(y) + x * 3;
            p[0] = uint8_t(x * 255 / w), p[1] = uint8_t(y * 255 / h), p[2] = 128;
        }
    DeepZoomOptions options;
    options.tileSize = 64;
    options.jpegQuality = 95;
    {
        DeepZoomWriter writer((dir / "m_files").string(), w, h, options);
        for (int y = 0, band = 1; y < h; y += band, band = band % 37 + 5) {
            const int n = std::min(band, h - y);
            writer.writeRows(image.ScanLine(y), -ptrdiff_t(image.WidthBytes()), n);
        }
        writer.finish();
    }
    const std::vector<DeepZoomLevel> levels = deepZoomLevels(w, h, 64);
    ASSERT_EQ(levels.size(), 10u);  // 2^9 = 512 >= 300
    for (size_t l = 0; l < levels.size(); ++l) {
        const DeepZoomLevel& v = levels[l];
        std::set<std::string> expected, found;
        for (int c = 0; c < v.columns; ++c)
            for (int r = 0; r < v.rows; ++r) {
                const std::string name = std::to_string(c) + "_" + std::to_string(r) + ".jpg";
                expected.insert(name);
                TPicture tile;
                LoadPicture((dir / "m_files" / std::to_string(l) / name).string(), tile);
                // one pixel of overlap on every side that has a neighbour
                const int left = std::max(0, c * 64 - 1), right = std::min(v.width, (c + 1) * 64 + 1);
                const int top = std::max(0, r * 64 - 1), bottom = std::min(v.height, (r + 1) * 64 + 1);
                EXPECT_EQ(tile.Width(), right - left) << "level " << l << " " << name;
                EXPECT_EQ(tile.Height(), bottom - top) << "level " << l << " " << name;
            }
        for (const auto& entry : fs::directory_iterator(dir / "m_files" / std::to_string(l)))
            found.insert(entry.path().filename().string());
        EXPECT_EQ(found, expected) << "level " << l;
    }
    // the level below the picture averages 2 x 2 pixels of it; an odd last
    // row averages what there is (133 rows: level 8's row 66 is row 132)
    TPicture tile;
    LoadPicture((dir / "m_files" / "8" / "2_1.jpg").string(), tile);  // from (127, 63) of level 8
    for (auto [x, y] : {std::pair{130, 64}, {149, 66}, {140, 65}}) {
        const uint8_t* got = tile.Bitmap().Dib().ScanLine(y - 63) + (x - 127) * 3;
        for (int c = 0; c < 3; ++c) {
            int sum = 0, n = 0;
            for (int yy = 2 * y; yy <= std::min(2 * y + 1, h - 1); ++yy)
                for (int xx = 2 * x; xx <= std::min(2 * x + 1, w - 1); ++xx, ++n)
                    sum += image.ScanLine(yy)[xx * 3 + c];
            EXPECT_NEAR(got[c], sum / n, 3) << "level 8 at " << x << ", " << y << " channel " << c;
        }
    }
    fs::remove_all(dir);
}

TEST_F(BatchToolTest, AWebPageLeavesTheMosaicAsItWasAndRefusesAFolderOfOtherFiles)
{
    if (!fs::exists(fs::path(TESSERIX_BINARY_DIR) / "web" / "openseadragon"))
        GTEST_SKIP() << "the web page viewer is not in this build (run scripts/deps.sh)";
    ASSERT_EQ(run(makeArgs("a.bmp", "--seed 4 --project '" + path("a.tsx") + "' --web '" + path("page") + "'")), 0)
        << m_err;
    ASSERT_EQ(run(makeArgs("b.bmp", "--seed 4 --project '" + path("b.tsx") + "'")), 0) << m_err;
    EXPECT_TRUE(readWholeFile(path("a.bmp")) == readWholeFile(path("b.bmp")));
    EXPECT_TRUE(readWholeFile(path("a.tsx")) == readWholeFile(path("b.tsx")));
    for (const char* file : {"index.html", "page.js", "cells.js", "mosaic.dzi", "openseadragon/LICENSE.txt",
                             "openseadragon/openseadragon.min.js", "mosaic_files/0/0_0.jpg", "photos/0.jpg"})
        EXPECT_TRUE(fs::exists(path("page") + "/" + file)) << file;
    const std::string cells = slurp(path("page") + "/cells.js");
    EXPECT_NE(cells.find("\"p0.bmp\""), std::string::npos);
    EXPECT_EQ(cells.find(m_dir.string()), std::string::npos) << "file names only, by default";

    // render again over the page: it is replaced whole, the names withheld
    ASSERT_EQ(run("render --quiet --project '" + path("a.tsx") + "' --web '" + path("page") + "' --web-names none"), 0)
        << m_err;
    EXPECT_EQ(slurp(path("page") + "/cells.js").find("p0.bmp"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().filename().string().rfind(".page", 0), std::string::npos) << entry.path();

    fs::create_directories(path("mine"));
    std::ofstream(path("mine") + "/notes.txt") << "keep";
    EXPECT_EQ(run("render --quiet --project '" + path("a.tsx") + "' --web '" + path("mine") + "'"), 1);
    EXPECT_NE(m_err.find("holds other files"), std::string::npos) << m_err;
    EXPECT_EQ(slurp(path("mine") + "/notes.txt"), "keep");
}

// A stop asked for while the photos are copied, as a signal asks the batch
// tool: the page is not put in place, an earlier one stays, nothing half
// made is left, and the render's sink hears a stop, not a success.
TEST(WebPage, AStopWhileThePhotosAreCopiedKeepsTheEarlierPageAndEndsStopped)
{
    const fs::path viewer = fs::path(TESSERIX_BINARY_DIR) / "web";
    if (!fs::exists(viewer / "index.html"))
        GTEST_SKIP() << "the web page viewer is not in this build (run scripts/deps.sh)";
    const fs::path dir = fs::temp_directory_path() / ("tesserix-page-stop-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // a stop can only hold back the copies not yet begun: every thread of
    // the pool, and the waiter, may have one under way when it comes
    const int count = 3 * ((2 + poolThreads() + 3 + 2) / 3);
    const int height = 10 * (count / 3);
    std::vector<CellRecord> cells;
    for (int k = 0; k < count; ++k) {
        CellRecord cell;
        cell.col = k % 3, cell.row = k / 3;
        cell.x = cell.col * 10, cell.y = cell.row * 10, cell.width = cell.height = 10;
        cell.path = (dir / ("p" + std::to_string(k) + ".bmp")).string();
        TDIB picture;
        picture.Allocate(40, 30, 24);
        picture.WriteBmp(cell.path);
        cells.push_back(cell);
    }
    TDIB image;
    image.Allocate(30, height, 24);
    const std::string page = (dir / "page").string();
    WebPageOptions options;
    options.viewerFolder = viewer.string();
    {
        WebPageWriter earlier(page, 30, height, options);
        earlier.writeRows(image.ScanLine(0), -ptrdiff_t(image.WidthBytes()), height);
        earlier.commit(cells);
    }
    const std::vector<uint8_t> before = readWholeFile(page + "/cells.js");

    struct Ending : RenderSink {
        RenderEnd end = RenderEnd::Failed;
        std::string error = "not told";
        void finished(RenderEnd how, const std::string& text) override { end = how, error = text; }
    };
    for (const size_t stopAfter : {size_t(2), size_t(0)}) {
        SCOPED_TRACE(stopAfter ? "during the photos" : "before the commit");
        std::atomic<bool> stop{stopAfter == 0};
        std::atomic<size_t> copied{0};
        options.names = WebNames::None;
        options.stop = &stop;
        // counted and stopped under one lock: a copy told after the stop
        // finds it set, however the threads are scheduled
        std::mutex telling;
        options.photoProgress = [&](size_t, size_t total) {
            EXPECT_EQ(total, cells.size());
            const std::lock_guard lock(telling);
            if (++copied == stopAfter)
                stop = true;
        };
        Ending next;
        {
            WebPageSink sink(next, std::make_unique<WebPageWriter>(page, 30, height, options), cells);
            sink.bandFinished(image, 0, height);
            sink.finished(RenderEnd::Finished, {});
        }
        EXPECT_EQ(next.end, RenderEnd::Stopped);
        EXPECT_EQ(next.error, "");
        EXPECT_LE(copied.load(), stopAfter + size_t(poolThreads()));
        EXPECT_LT(copied.load(), cells.size());
        EXPECT_TRUE(readWholeFile(page + "/cells.js") == before);
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
    fs::remove_all(dir);
}

// Ctrl+C while the page's photos are copied, long after the render ended:
// the tool says it was interrupted, and neither the page nor a half of it
// is left.
TEST_F(BatchToolTest, AnInterruptWhileThePhotosAreCopiedLeavesNoPage)
{
    if (!fs::exists(fs::path(TESSERIX_BINARY_DIR) / "web" / "openseadragon"))
        GTEST_SKIP() << "the web page viewer is not in this build (run scripts/deps.sh)";
    // pictures large enough that copying them takes a while
    fs::create_directories(m_dir / "big");
    constexpr int kPictures = 30;
    TDIB picture;
    picture.Allocate(2000, 1500, 24);
    for (int k = 0; k < kPictures; ++k) {
        for (int y = 0; y < 1500; ++y) {
            uint8_t* p = picture.RowPointer(y);
            for (int x = 0; x < 2000; ++x, p += 3)
                p[0] = uint8_t(x + 8 * k), p[1] = uint8_t(y ^ x), p[2] = uint8_t(9 * k);
        }
        writeWholeFile(path("big/b" + std::to_string(k) + ".jpg"),
                       encodeJpeg(picture.ScanLine(0), -ptrdiff_t(picture.WidthBytes()), 2000, 1500, 90));
    }
    const std::string page = path("page");
    const std::string args = "make --quiet --seed 2 --use-all --rows 16 --cols 16 --cell-width 24 --cell-height 24 "
                             "--source '" + path("source.bmp") + "' --images '" + path("big") + "' --web '" + page + "'";
    const pid_t child = startTool(args);
    ASSERT_GT(child, 0);
    auto copyingPhotos = [&] {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(m_dir, ignored))
            if (entry.path().filename().string().rfind(".page.tmp-", 0) == 0 &&
                fs::exists(entry.path() / "photos", ignored))
                return true;
        return false;
    };
    int status = 0;
    EXPECT_TRUE(signalWhen(child, SIGINT, copyingPhotos, status))
        << "the tool ended before the signal: " << slurp(path("err.txt"));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << slurp(path("err.txt"));
    EXPECT_NE(slurp(path("err.txt")).find("Interrupted"), std::string::npos) << slurp(path("err.txt"));
    EXPECT_FALSE(fs::exists(page));
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace tsx
