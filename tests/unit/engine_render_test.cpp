/*
 * Exercises the mosaic renderer end to end. A job's placement grid and settings go through
 * renderInto, renderMosaic, renderMosaicToFile or renderMosaicToPieces, and the tests check the
 * pixels, progress values, bands and messages a RecordingSink collects, and the state the Random
 * generator is left in. The RenderTest fixture gives each test a fresh temporary folder, writes
 * small BMP pictures into it and builds jobs whose raster starts filled with a marker colour, so
 * any pixel still holding the marker was never drawn. Later tests compare threaded, banded, cached
 * and streamed renders byte for byte with a one-thread render. They also check that failures and
 * stops leave earlier cells and old files as they were.
 */
#include "engine/render.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render_to_file.h"
#include "engine_test_support.h"
#include "render_test_support.h"
#include "raster/byte_io.h"
#include "raster/errors.h"
#include "document/wizard_defaults.h"

namespace tsx {
namespace {

namespace fs = std::filesystem;
using test::Colour;
using test::ColourList;
using test::RecordingSink;
using test::renderInto;

// SetUp must run before writePicture, which writes into m_dir; TearDown removes the folder
// together with every file the test wrote.
class RenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder name joins the running test's name and the process id, so different tests, or
        // test processes running at once, get different folders.
        m_dir = fs::temp_directory_path() /
                ("tesserix-render-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "-" + std::to_string(getpid()));
        // Clearing first removes anything an interrupted earlier run left under the same name, so
        // the test starts from an empty folder.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Writes a width × height picture filled from pixels as a BMP in the test folder and returns
    // its path, ready to go into a sink's path list.
    std::string writePicture(const std::string& name, int width, int height, const ColourList& pixels)
    {
        TDIB dib;
        test::fillRaster(dib, width, height, pixels);
        const std::string path = (m_dir / name).string();
        dib.WriteBmp(path);
        return path;
    }

    // rows × cols cells of w × h pixels, mosaicImage filled with a marker colour.
    std::unique_ptr<MosaicJob> makeJob(int rows, int cols, int w, int h)
    {
        auto job = std::make_unique<MosaicJob>();
        job->settings = wizardDefaultSettings();
        job->settings.rows = rows;
        job->settings.cols = cols;
        job->settings.cellWidth = w;
        job->settings.cellHeight = h;
        // The mosaic size follows from the grid: makeJob(16, 2, 2, 2) gives a raster 4 pixels wide
        // and 32 high, and each pixel() check below is read against that layout.
        job->settings.mosaicWidth = cols * w;
        job->settings.mosaicHeight = rows * h;
        test::fillRaster(job->mosaicImage, cols * w, rows * h, {kMarker});
        return job;
    }

    static Colour pixel(const TDIB& dib, int x, int y)
    {
        // The raster is read as 3 bytes per pixel in blue, green, red order; the bytes are
        // reversed so a Colour reads red, green, blue. Nothing here checks that x and y lie inside
        // the raster.
        const uint8_t* p = dib.ScanLine(y) + 3 * x;
        return {p[2], p[1], p[0]};
    }

    // No test picture uses this colour, so a pixel still equal to it shows the renderer never
    // wrote there.
    static constexpr Colour kMarker{1, 2, 3};
    fs::path m_dir;
};

// A 16-row grid drawn from one picture checks the progress values, the band per cell row and the
// closing message of a successful run.
TEST_F(RenderTest, ProgressBandsAndTheFinalMessageFollowTheRows)
{
    Random random;
    auto job = makeJob(16, 2, 2, 2);
    RecordingSink sink;
    sink.paths = {writePicture("a.bmp", 2, 2, {{10, 20, 30}})};
    random.setState(4242);
    renderInto(*job, random, sink);

    // Past the opening 0, the value for row r from 0 to 15 is r × 100 / 15 truncated: row 1 gives
    // 6, row 2 gives 13, row 13 gives 86. The trailing 0 follows the last row.
    const std::vector<int> expected{0, 0, 6, 13, 20, 26, 33, 40, 46, 53, 60, 66, 73, 80, 86, 93, 100, 0};
    EXPECT_EQ(sink.progressValues, expected);
    std::vector<std::pair<int, int>> everyRow;
    for (int r = 0; r < 16; ++r)
        everyRow.emplace_back(2 * r, 2);
    // Each band is reported as (first pixel row, pixel rows); cells are 2 pixels high, so row r
    // gives (2r, 2).
    EXPECT_EQ(sink.bands, everyRow);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].first, "Photomosaic created success!");
    EXPECT_EQ(sink.messages[0].second, "Finish");
    EXPECT_EQ(sink.finishedCalls, 1);
    EXPECT_TRUE(sink.ok);
    // No flip allowed, no number drawn.
    EXPECT_EQ(random.state(), 4242u);
    // Pixel (3, 31) lies in column 1 of the last row, so the picture's colour there shows the
    // whole grid was drawn over the marker.
    EXPECT_EQ(pixel(job->mosaicImage, 3, 31), (Colour{10, 20, 30}));

    // A single row (possible from a project file) must not divide by zero.
    auto single = makeJob(1, 3, 2, 2);
    sink.progressValues.clear();
    renderInto(*single, random, sink);
    // Here rows − 1 is 0, and the run reports 100 straight after the opening 0.
    EXPECT_EQ(sink.progressValues, (std::vector<int>{0, 100, 0}));
}

// Each placement carries red, green and blue offsets that are subtracted from the picture's pixels
// and clamped to 0..255; the settings decide how, and whether, they apply.
TEST_F(RenderTest, CellsShiftTowardsTheirColourUnlessEnhancementIsOff)
{
    Random random;
    auto job = makeJob(2, 3, 4, 4);
    RecordingSink sink;
    sink.paths = {writePicture("grey.bmp", 8, 8, {{100, 100, 100}}), writePicture("dark.bmp", 8, 8, {{5, 250, 9}})};
    // Grey 100 minus −20, 0 and 10 gives 120, 100, 90, checked at pixel (1, 1) of this cell.
    job->placementGrid.at(0, 0) = CellPlacement{0, -20, 0, 10, 1};
    // The dark picture 5, 250, 9 minus 30, −20, 20 gives −25, 270, −11, which clamps to 0, 255, 0
    // at pixel (5, 2).
    job->placementGrid.at(1, 0) = CellPlacement{1, 30, -20, 20, 1};  // clamped at both ends
    job->placementGrid.at(2, 0) = CellPlacement{0, 0, 0, 0, 1};
    for (int c = 0; c < 2; ++c)
        job->placementGrid.at(c, 1) = CellPlacement{0, -20, 5, 7, 1};
    // Offsets no placement makes, as a damaged project could hold them.
    job->placementGrid.at(2, 1) = CellPlacement{0, INT32_MIN, INT32_MAX, 0, 1};
    renderInto(*job, random, sink);
    ASSERT_TRUE(sink.ok) << sink.error;
    EXPECT_EQ(pixel(job->mosaicImage, 8, 4), (Colour{255, 0, 100}));
    EXPECT_EQ(pixel(job->mosaicImage, 1, 1), (Colour{120, 100, 90}));
    EXPECT_EQ(pixel(job->mosaicImage, 5, 2), (Colour{0, 255, 0}));
    EXPECT_EQ(pixel(job->mosaicImage, 11, 3), (Colour{100, 100, 100}));
    // Cell (0, 1) is grey with offsets −20, 5, 7, giving 120, 95, 93.
    EXPECT_EQ(pixel(job->mosaicImage, 0, 4), (Colour{120, 95, 93}));

    job->settings.sourceMono = true;
    // The job is rendered again without refilling the raster; each run draws every cell over the
    // last one.
    renderInto(*job, random, sink);
    // With sourceMono set, the same cell comes out as the single grey level 120 instead of 120,
    // 95, 93.
    EXPECT_EQ(pixel(job->mosaicImage, 0, 4), (Colour{120, 120, 120}));

    job->settings.colorEnhanceOff = true;
    job->settings.monoCells = true;
    renderInto(*job, random, sink);
    // With colorEnhanceOff no offset is applied: the dark cell keeps 5, 250, 9 and stays in colour
    // although monoCells is also set.
    EXPECT_EQ(pixel(job->mosaicImage, 5, 2), (Colour{5, 250, 9}));
}

// cellSourceRect(picture width, picture height, cell width, cell height, flag) gives the part of
// the picture a cell is drawn from. With the flag false it is the largest centred rectangle of the
// cell's shape; with it true it is the whole picture.
TEST(CellSourceRect, CutEdgesCropsTheCentreToTheCellShape)
{
    // A 200 × 100 picture for a square cell keeps its 100 × 100 centre, from x 50 to 150.
    EXPECT_EQ(cellSourceRect(200, 100, 50, 50, false), (TRect{50, 0, 150, 100}));
    // A 40 × 60 cell needs a height of 100 × 60 / 40 = 150 of the 300 rows, starting at (300 −
    // 150) / 2 = 75.
    EXPECT_EQ(cellSourceRect(100, 300, 40, 60, false), (TRect{0, 75, 100, 225}));
    EXPECT_EQ(cellSourceRect(96, 96, 48, 48, false), (TRect{0, 0, 96, 96}));
    EXPECT_EQ(cellSourceRect(200, 100, 50, 50, true), (TRect{0, 0, 200, 100}));
    // Products beyond 32 bits still give the centred crop.
    EXPECT_EQ(cellSourceRect(200000000, 2, 800, 800, false), (TRect{99999999, 0, 100000001, 2}));
}

// With stretchCells and colour enhancement off, a 4 × 2 picture in a 2 × 2 cell is cropped to its
// centre square, columns 1 and 2, both green. All 16 mosaic pixels must therefore be green, and
// the red and blue edges must never appear.
TEST_F(RenderTest, CutEdgeModeDrawsOnlyTheCentreOfThePicture)
{
    Random random;
    // 4 × 2: a red column, two green ones, a blue one.
    ColourList stripes;
    for (int y = 0; y < 2; ++y)
        for (Colour c : {Colour{255, 0, 0}, Colour{0, 255, 0}, Colour{0, 255, 0}, Colour{0, 0, 255}})
            stripes.push_back(c);
    auto job = makeJob(2, 2, 2, 2);
    job->settings.colorEnhanceOff = true;
    job->settings.stretchCells = false;
    RecordingSink sink;
    sink.paths = {writePicture("stripes.bmp", 4, 2, stripes)};
    renderInto(*job, random, sink);
    ASSERT_TRUE(sink.ok) << sink.error;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(job->mosaicImage, x, y), (Colour{0, 255, 0})) << x << "," << y;
}

// For each seed the test replays the generator itself. Per cell, in grid order, one draw decides
// the vertical flip and the next the horizontal flip, and a draw above 4 flips.
TEST_F(RenderTest, FlipsDrawNineAndTurnTheCellAboveFour)
{
    Random random;
    // 2 × 2 picture with four different corners.
    const ColourList corners{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    auto job = makeJob(2, 1, 2, 2);
    job->settings.colorEnhanceOff = true;
    job->settings.allowVFlip = true;
    job->settings.allowHFlip = true;
    RecordingSink sink;
    sink.paths = {writePicture("corners.bmp", 2, 2, corners)};
    for (uint32_t seed = 1; seed < 40; ++seed) {
        random.setState(seed);
        bool v[2], h[2];
        for (int cell = 0; cell < 2; ++cell) {
            // The vertical draw comes before the horizontal one, cell by cell; the render must
            // draw in this same order for the pixel and state checks to hold.
            v[cell] = random.next(9) > 4;
            h[cell] = random.next(9) > 4;
        }
        // The state after the replay is the state the render must leave, so it draws exactly these
        // four numbers.
        const uint32_t after = random.state();
        random.setState(seed);
        renderInto(*job, random, sink);
        ASSERT_TRUE(sink.ok) << sink.error;
        EXPECT_EQ(random.state(), after);
        for (int cell = 0; cell < 2; ++cell) {
            // The red top-left corner moves to column 1 after a horizontal flip and to row 1 of
            // its cell after a vertical one; cell 1 starts at mosaic row 2.
            const int x = h[cell] ? 1 : 0, y = v[cell] ? 1 : 0;
            EXPECT_EQ(pixel(job->mosaicImage, x, 2 * cell + y), corners[0]) << "seed " << seed;
        }
    }
}

// Row r uses picture r % 3, so once p2 is deleted, row 2 is the first row whose picture cannot be
// read.
TEST_F(RenderTest, AFailingFileStopsTheRenderAndKeepsTheCellsBefore)
{
    Random random;
    auto job = makeJob(16, 2, 2, 2);
    RecordingSink sink;
    for (int k = 0; k < 3; ++k)
        sink.paths.push_back(writePicture("p" + std::to_string(k) + ".bmp", 2, 2, {{uint8_t(50 * k), 0, 0}}));
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 2; ++c)
            job->placementGrid.at(c, r) = CellPlacement{r % 3, 0, 0, 0, 1};
    fs::remove(sink.paths[2]);
    renderInto(*job, random, sink);

    // The error names the missing path and no success message is given. The last progress value,
    // 13, is the one the full run pairs with row 2, the failing row.
    EXPECT_FALSE(sink.ok);
    EXPECT_NE(sink.error.find(sink.paths[2]), std::string::npos) << sink.error;
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(sink.progressValues.back(), 13);
    // Pixel (3, 3) is column 1 of row 1, drawn from p1. Pixel (0, 4), the first cell of row 2, and
    // pixel (3, 31), in the last row, both keep the marker.
    EXPECT_EQ(pixel(job->mosaicImage, 3, 3), (Colour{50, 0, 0}));
    EXPECT_EQ(pixel(job->mosaicImage, 0, 4), kMarker);
    EXPECT_EQ(pixel(job->mosaicImage, 3, 31), kMarker);

    // An index the list does not have fails the same way, at its cell.
    sink.paths.pop_back();
    sink.paths.push_back(writePicture("p2.bmp", 2, 2, {{0, 0, 0}}));
    // Cell (1, 5), column 1 of row 5, now asks for picture 9 from a list of three.
    job->placementGrid.at(1, 5).imageIndex = 9;
    renderInto(*job, random, sink);
    EXPECT_FALSE(sink.ok);
    EXPECT_NE(sink.error.find("List index out of bounds (9)"), std::string::npos) << sink.error;
    // Column 0 of row 5 is drawn black from p2 before the bad cell is reached; the bad cell's
    // pixel at x 2 keeps the marker.
    EXPECT_EQ(pixel(job->mosaicImage, 0, 10), (Colour{0, 0, 0}));
    EXPECT_EQ(pixel(job->mosaicImage, 2, 10), kMarker);
}

TEST_F(RenderTest, APictureWithoutPixelsStopsTheRenderNamingIt)
{
    Random random;
    // A GIF with a screen but no image, and a picture emptied since the job
    // was made: neither may pass for a cell drawn blank.
    const std::string noImage = (m_dir / "empty.gif").string();
    writeWholeFile(noImage, {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0, 0, 0, ';'});
    const std::string emptied = (m_dir / "emptied.bmp").string();
    writeWholeFile(emptied, {});
    // The error must be exactly the path followed by the reason, with nothing else around it.
    const std::pair<std::string, std::string> cases[] = {{noImage, ": the picture has no pixels"},
                                                         {emptied, ": the file is empty"}};
    for (const auto& [file, reason] : cases) {
        auto job = makeJob(2, 2, 2, 2);
        RecordingSink sink;
        sink.paths = {writePicture("a.bmp", 2, 2, {{200, 200, 200}}), file};
        // Column 1 of row 0 gets the bad picture, so cell (0, 0), drawn first from a.bmp, must
        // already hold its grey.
        job->placementGrid.at(1, 0).imageIndex = 1;
        renderInto(*job, random, sink);
        EXPECT_FALSE(sink.ok) << file;
        EXPECT_EQ(sink.error, file + reason);
        EXPECT_EQ(pixel(job->mosaicImage, 0, 0), (Colour{200, 200, 200})) << "the cells before it are drawn";
    }
}

// The cells need 12 × 12 pixels but the raster is 11 × 12. The run must fail and even the last
// pixel, (10, 11), keeps the marker, so nothing was drawn.
TEST_F(RenderTest, RefusesAMosaicImageTooSmallForTheCells)
{
    Random random;
    auto job = makeJob(4, 4, 3, 3);
    test::fillRaster(job->mosaicImage, 11, 12, {kMarker});
    RecordingSink sink;
    sink.paths = {writePicture("a.bmp", 2, 2, {{1, 1, 1}})};
    renderInto(*job, random, sink);
    EXPECT_FALSE(sink.ok);
    EXPECT_EQ(pixel(job->mosaicImage, 10, 11), kMarker);
}

// Renders under several cache settings must give exactly the pixels produced by decoding,
// cropping, scaling and colour-shifting each cell on its own.
TEST_F(RenderTest, CachedPicturesGiveThePixelsOfDecodingEveryCell)
{
    Random random;
    // Pictures of varied sizes and gradients, so scaling and cropping matter.
    RecordingSink sink;
    for (int k = 0; k < 7; ++k) {
        // Widths run 5, 8, … 23 and heights 17 down to 11, so each picture has a different shape
        // and crop.
        const int w = 5 + 3 * k, h = 17 - k;
        ColourList pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.push_back({uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t(40 * k)});
        sink.paths.push_back(writePicture("g" + std::to_string(k) + ".bmp", w, h, pixels));
    }
    auto job = makeJob(9, 11, 6, 5);
    job->settings.stretchCells = false;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 11; ++c)
            job->placementGrid.at(c, r) = CellPlacement{(r * 5 + c * 3) % 7, (c - r) * 9, r * 4 - 20, 3 - c, 1};

    // Decoding per cell, the plain way.
    TDIB expected;
    test::fillRaster(expected, 66, 45, {kMarker});
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 11; ++c) {
            const CellPlacement& p = job->placementGrid.at(c, r);
            TPicture picture;
            LoadPicture(sink.paths[size_t(p.imageIndex)], picture);
            TDIB cell;
            cell.Allocate(6, 5, 24);
            // stretchAreaAverage scales the centred crop into the 6 × 5 cell, and adjustColours is
            // handed the negated offsets.
            stretchAreaAverage(*picture.Graphic()->PixelRaster(),
                               cellSourceRect(picture.Width(), picture.Height(), 6, 5, false), cell,
                               TRect{0, 0, 6, 5});
            adjustColours(cell, -p.redOffset, -p.greenOffset, -p.blueOffset, false);
            for (int y = 0; y < 5; ++y)
                std::copy_n(cell.ScanLine(y), 18, expected.RowPointer(r * 5 + y) + c * 18);
        }

    // The first field is the cache size in bytes: the default, then 1, then 200. The raster is
    // refilled with the marker each time, so an undrawn cell would show.
    for (RenderOptions options : {RenderOptions{}, RenderOptions{1, 1}, RenderOptions{200, 3}}) {
        test::fillRaster(job->mosaicImage, 66, 45, {kMarker});
        renderInto(*job, random, sink, options);
        ASSERT_TRUE(sink.ok) << sink.error;
        for (int y = 0; y < 45; ++y)
            ASSERT_TRUE(std::equal(expected.ScanLine(y), expected.ScanLine(y) + 66 * 3, job->mosaicImage.ScanLine(y)))
                << "row " << y << " cache " << options.cacheBytes;
    }
}

// Self-mosaic cells draw from the sink's source image. A run without one must fail, and with one
// the cells take its colour, shifted by their offsets.
TEST_F(RenderTest, SelfMosaicDrawsTheSourceAndNeedsOne)
{
    Random random;
    auto job = makeJob(2, 2, 3, 3);
    job->settings.selfMosaic = true;
    job->placementGrid.at(1, 1) = CellPlacement{0, 10, 0, 0, 0};
    RecordingSink sink;
    renderInto(*job, random, sink);
    EXPECT_FALSE(sink.ok);
    EXPECT_NE(sink.error.find("no source image"), std::string::npos) << sink.error;

    sink.source = writePicture("source.bmp", 6, 6, {{60, 70, 80}});
    // The second run goes through test::pagethread with the sink's sources; wait() comes before
    // the done() and pixel checks.
    test::pagethread thread(*job, random, sink.sources(), sink);
    thread.wait();
    EXPECT_TRUE(thread.done());
    EXPECT_TRUE(sink.ok) << sink.error;
    EXPECT_EQ(pixel(job->mosaicImage, 0, 0), (Colour{60, 70, 80}));
    // Pixel (5, 5) lies in cell (1, 1), whose red offset of 10 is subtracted: 60 − 10 = 50.
    EXPECT_EQ(pixel(job->mosaicImage, 5, 5), (Colour{50, 70, 80}));
}

}  // namespace
}  // namespace tsx

namespace tsx {
namespace {

// The whole raster's pixel bytes, top row first.
std::vector<uint8_t> pixelsOf(const TDIB& dib, int rows)
{
    // Only Width × 3 bytes of each row are taken, so row padding is left out. rows limits the copy
    // to the first lines, such as the pixel rows of one band.
    std::vector<uint8_t> out;
    for (int y = 0; y < rows; ++y)
        out.insert(out.end(), dib.ScanLine(y), dib.ScanLine(y) + dib.Width() * 3);
    return out;
}

TEST_F(RenderTest, AnyNumberOfThreadsAndBandsGiveTheOneThreadPictureAndSequence)
{
    RecordingSink sink;
    for (int k = 0; k < 7; ++k) {
        ColourList pixels;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 8; ++x)
                pixels.push_back({uint8_t(x * 30), uint8_t(y * 28), uint8_t(35 * k)});
        sink.paths.push_back(writePicture("p" + std::to_string(k) + ".bmp", 8, 9, pixels));
    }
    auto job = makeJob(9, 13, 5, 4);
    job->settings.allowVFlip = true;
    job->settings.allowHFlip = true;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 13; ++c)
            job->placementGrid.at(c, r) = CellPlacement{(r * 3 + c * 5) % 7, c - r, r * 3 - 9, 4 - c, 1};

    // For each seed a one-thread render comes first; its pixels and final generator state are the
    // reference for every other run.
    for (uint32_t seed : {1u, 77u, 20261208u}) {
        Random random;
        random.setState(seed);
        // The options are a 1 MiB cache, then a value of 1 here and 2 in the runs below, then the
        // thread count.
        renderInto(*job, random, sink, RenderOptions{size_t(1) << 20, 1, 1});
        ASSERT_TRUE(sink.ok) << sink.error;
        const std::vector<uint8_t> expected = pixelsOf(job->mosaicImage, 36);
        const uint32_t after = random.state();

        for (int threads : {2, 3, 8}) {
            test::fillRaster(job->mosaicImage, 65, 36, {kMarker});
            sink.bands.clear();
            random.setState(seed);
            renderInto(*job, random, sink, RenderOptions{size_t(1) << 20, 2, threads});
            ASSERT_TRUE(sink.ok) << sink.error;
            EXPECT_EQ(pixelsOf(job->mosaicImage, 36), expected) << "seed " << seed << ", " << threads << " threads";
            EXPECT_EQ(random.state(), after);
            // Even with several threads the sink receives the 9 bands once each, top to bottom, 4
            // pixel rows per cell row.
            ASSERT_EQ(sink.bands.size(), 9u);
            for (int r = 0; r < 9; ++r)
                EXPECT_EQ(sink.bands[size_t(r)], std::make_pair(4 * r, 4));  // still in order
        }

        // band by band: the same rows, handed over top-down, the window's raster untouched
        for (int bandRows : {1, 4, 9}) {
            test::fillRaster(job->mosaicImage, 65, 36, {kMarker});
            // The streaming sink checks that each band starts where the previous one ended and
            // appends its rows. The concatenation must equal the reference pixels.
            struct StreamingSink : RecordingSink {
                std::vector<uint8_t> streamed;
                void bandFinished(const TDIB& band, int firstPixelRow, int rows) override
                {
                    EXPECT_EQ(band.Width(), 65);
                    // The bytes streamed so far divided by 65 × 3 give the rows already received,
                    // which must be this band's first pixel row.
                    EXPECT_EQ(firstPixelRow, int(streamed.size() / (65 * 3)));
                    const std::vector<uint8_t> part = pixelsOf(band, rows);
                    streamed.insert(streamed.end(), part.begin(), part.end());
                }
            } streaming;
            streaming.paths = sink.paths;
            RenderOptions options{size_t(1) << 20, 2, 3};
            options.bandRows = bandRows;
            random.setState(seed);
            // Here the bands go only to the sink. The raster, refilled with the marker, must keep
            // it down to its last pixel, (64, 35).
            renderMosaic(*job, random, streaming.sources(), streaming, options);
            ASSERT_TRUE(streaming.ok) << streaming.error;
            const std::vector<uint8_t>& streamed = streaming.streamed;
            EXPECT_EQ(streamed, expected) << "bands of " << bandRows;
            EXPECT_EQ(random.state(), after);
            EXPECT_EQ(pixel(job->mosaicImage, 64, 35), kMarker);
        }
    }

    // A picture gone from disk stops every thread count at the same cell,
    // with the generator where the one-thread render leaves it.
    std::filesystem::remove(sink.paths[4]);
    std::vector<uint8_t> stopped;
    uint32_t stoppedState = 0;
    // The one-thread failure sets the reference pixels and generator state; the four-thread run
    // must stop with both the same.
    for (int threads : {1, 4}) {
        test::fillRaster(job->mosaicImage, 65, 36, {kMarker});
        Random random;
        random.setState(99);
        renderInto(*job, random, sink, RenderOptions{size_t(1) << 20, 2, threads});
        EXPECT_FALSE(sink.ok);
        EXPECT_NE(sink.error.find("p4.bmp"), std::string::npos) << sink.error;
        if (threads == 1) {
            stopped = pixelsOf(job->mosaicImage, 36);
            stoppedState = random.state();
            // The bottom-right pixel keeps the marker, so the one-thread run stops before the last
            // cell.
            EXPECT_EQ(pixel(job->mosaicImage, 64, 35), kMarker);
        } else {
            EXPECT_EQ(pixelsOf(job->mosaicImage, 36), stopped);
            EXPECT_EQ(random.state(), stoppedState);
        }
    }
}

}  // namespace
}  // namespace tsx

namespace tsx {
namespace {

TEST_F(RenderTest, StreamedFileIsTheInMemoryBitmapAndAFullDiskKeepsTheOldFile)
{
    RecordingSink sink;
    for (int k = 0; k < 5; ++k)
        sink.paths.push_back(writePicture("q" + std::to_string(k) + ".bmp", 7, 6, {{uint8_t(50 * k), 90, 200}}));
    // 99 × 3 = 297 bytes per pixel row, which a BMP pads to 300, so the streamed writer must pad
    // every band row the same way.
    auto job = makeJob(17, 11, 9, 5);  // 99 pixels wide: padded rows
    job->settings.allowHFlip = true;
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 11; ++c)
            job->placementGrid.at(c, r) = CellPlacement{(r + 2 * c) % 5, 3 * c - r, 0, r - c, 1};

    Random random;
    random.setState(5);
    renderInto(*job, random, sink);
    ASSERT_TRUE(sink.ok) << sink.error;
    const std::string whole = (m_dir / "whole.bmp").string(), streamed = (m_dir / "streamed.bmp").string();
    // The in-memory render written by WriteBmp is the reference file.
    job->mosaicImage.WriteBmp(whole);

    for (int bandRows : {1, 5, 0}) {
        random.setState(5);
        sink.messages.clear();
        // Resetting the generator to 5 repeats the horizontal flips of the reference render.
        renderMosaicToFile(*job, random, sink.sources(), sink, streamed, {}, {}, bandRows);
        ASSERT_TRUE(sink.ok) << sink.error;
        EXPECT_EQ(readWholeFile(streamed), readWholeFile(whole)) << "bands of " << bandRows;
        ASSERT_EQ(sink.messages.size(), 1u);  // told once the file is complete
    }

    // The disk fills up halfway through the file: the run fails naming it,
    // the old file stays and no temporary file is left.
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    writeWholeFile(streamed, old);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the file size limit returns an error instead of ending
    // the process, so the renderer sees the failure.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 8000 bytes is far below the image's 99 × 85 × 3 = 25 245 pixel bytes, so the write breaks
    // off partway.
    small.rlim_cur = 8000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (ImageFileKind kind : {ImageFileKind::Bmp, ImageFileKind::Tiff}) {
        ImageWriteOptions options;
        options.kind = kind;
        // The BMP and TIFF writers must both report the error naming the target path.
        renderMosaicToFile(*job, random, sink.sources(), sink, streamed, options, {}, 2);
        EXPECT_FALSE(sink.ok);
        EXPECT_NE(sink.error.find("Cannot create file " + streamed), std::string::npos) << sink.error;
    }
    // Restores the saved limit for the rest of the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(readWholeFile(streamed), old);
    // A name containing ".tmp-" would be a leftover temporary file from the writer.
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();

    // a folder that is not there is told before any cell is drawn
    sink.progressValues.clear();
    // The folder none does not exist, and the run must fail before it reports any progress.
    renderMosaicToFile(*job, random, sink.sources(), sink, (m_dir / "none" / "x.bmp").string(), {});
    EXPECT_FALSE(sink.ok);
    EXPECT_TRUE(sink.progressValues.empty());
}

}  // namespace
}  // namespace tsx

namespace tsx {
namespace {

using Clock = std::chrono::steady_clock;

// The largest grid of small cells: a stop asked for from another thread
// while it draws. Samples every band it is handed against the pictures.
class StopRenderTest : public RenderTest {
protected:
    // The grid is 640 × 640 cells of 24 pixels, 15 360 pixels a side; the stop is asked for after
    // 12 bands.
    static constexpr int kSide = 640, kCell = 24, kWanted = 12;

    static Colour colourOf(int k) { return {uint8_t(60 * k + 20), uint8_t(200 - 50 * k), 90}; }
    // Cells cycle through three flat pictures by (c + 2r) mod 3, so each sampled pixel has a known
    // colour whatever the flips.
    static int pictureOf(int c, int r) { return (c + 2 * r) % 3; }

    struct CheckingSink : RecordingSink {
        std::atomic<int> handed{0};
        std::atomic<bool> wrongPixels{false};
        Clock::time_point endedAt;
        // Called while the render runs. handed is atomic because the test thread polls it during
        // the run.
        void bandFinished(const TDIB& band, int firstPixelRow, int pixelRows) override
        {
            RecordingSink::bandFinished(band, firstPixelRow, pixelRows);
            // One sample per cell row, 7 pixels down, at every 37th cell column, 5 pixels in: 18
            // columns per row. That is enough to catch a band from the wrong row or shifted cells.
            for (int y = 0; y < pixelRows; y += kCell)
                for (int c = 0; c < kSide; c += 37)
                    if (pixel(band, c * kCell + 5, y + 7) != colourOf(pictureOf(c, (firstPixelRow + y) / kCell)))
                        wrongPixels = true;
            ++handed;
        }
        void finished(RenderEnd how, const std::string& text) override
        {
            // The time is taken before the base class records the end, so it marks when the
            // renderer reported the finish.
            endedAt = Clock::now();
            RecordingSink::finished(how, text);
        }
    };
};

TEST_F(StopRenderTest, AStopEndsTheLargestGridWithinAQuarterSecondAfterTheBandsBefore)
{
    // no raster of the whole (15360 x 15360): the sink samples the bands
    auto job = std::make_unique<MosaicJob>();
    job->settings = wizardDefaultSettings();
    job->settings.rows = job->settings.cols = kSide;
    job->settings.cellWidth = job->settings.cellHeight = kCell;
    job->settings.colorEnhanceOff = true;
    job->settings.allowVFlip = true;
    job->settings.allowHFlip = true;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            job->placementGrid.at(c, r) = CellPlacement{pictureOf(c, r), 0, 0, 0, 1};
    CheckingSink sink;
    for (int k = 0; k < 3; ++k)
        sink.paths.push_back(writePicture("flat" + std::to_string(k) + ".bmp", 6, 5, {colourOf(k)}));

    // The renderer reads the stop request through options.stop, and the test thread sets it.
    std::atomic<bool> stop{false};
    RenderOptions options;
    options.stop = &stop;
    Random random;
    random.setState(31);
    Clock::time_point askedAt;
    {
        test::pagethread thread(*job, random, sink.sources(), sink, options);
        // Polls in 1 ms steps until 12 bands are handed or the thread is done, then notes the time
        // and asks for the stop.
        while (sink.handed.load() < kWanted && !thread.done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        askedAt = Clock::now();
        stop = true;
    }
    EXPECT_EQ(sink.end, RenderEnd::Stopped) << sink.error;
    EXPECT_EQ(sink.finishedCalls.load(), 1);
    EXPECT_TRUE(sink.messages.empty());
    // The finish must follow the request within 0.25 s.
    EXPECT_LT(std::chrono::duration<double>(sink.endedAt - askedAt).count(), 0.25);
    EXPECT_FALSE(sink.wrongPixels.load());

    // every row up to the stop handed over once, top down; the row it
    // stopped in only as far as it was drawn
    const int rows = int(sink.bands.size());
    ASSERT_GE(rows, kWanted);
    ASSERT_LT(rows, kSide);
    for (int r = 0; r < rows; ++r)
        EXPECT_EQ(sink.bands[size_t(r)], std::make_pair(r * kCell, kCell));
    // At most one partial row is reported as cells. Its first value must be the pixel row after
    // the last band, and its second a whole number of cell widths, below the full 15 360.
    ASSERT_LE(sink.cells.size(), 1u);
    int drawnCells = rows * kSide;
    if (!sink.cells.empty()) {
        EXPECT_EQ(sink.cells[0].first, rows * kCell);
        EXPECT_EQ(sink.cells[0].second % kCell, 0);
        EXPECT_LT(sink.cells[0].second, kSide * kCell);
        // The partial width divided by 24 gives the cells drawn in the stopped row; for example,
        // 240 pixels add 10 cells.
        drawnCells += sink.cells[0].second / kCell;
    }
    // the generator stops after the flips of the cells drawn, as a
    // one-thread render stopped there would leave it
    Random expected;
    expected.setState(31);
    for (int cell = 0; cell < drawnCells; ++cell)
        drawFlips(job->settings, expected);
    EXPECT_EQ(random.state(), expected.state());
}

TEST_F(RenderTest, AStoppedFileRenderLeavesNoTemporaryFileAndTheOldFileAsItWas)
{
    auto job = makeJob(24, 6, 4, 4);
    // stops while the file is half written
    struct StoppingSink : RecordingSink {
        std::atomic<bool> stop{false};
        void bandFinished(const TDIB& band, int firstPixelRow, int pixelRows) override
        {
            RecordingSink::bandFinished(band, firstPixelRow, pixelRows);
            // The stop is set from inside the callback for the third band handed over.
            if (bands.size() == 3)
                stop = true;
        }
    } sink;
    sink.paths = {writePicture("a.bmp", 3, 3, {{9, 8, 7}})};
    const std::string out = (m_dir / "out.png").string();
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    writeWholeFile(out, old);
    RenderOptions options;
    options.stop = &sink.stop;
    Random random;
    ImageWriteOptions png;
    png.kind = ImageFileKind::Png;
    renderMosaicToFile(*job, random, sink.sources(), sink, out, png, options, 2);
    EXPECT_EQ(sink.end, RenderEnd::Stopped);
    EXPECT_TRUE(sink.messages.empty());
    // Exactly three bands means no further band reaches the sink once the stop is set.
    EXPECT_EQ(sink.bands.size(), 3u);
    // The old three-byte file must be left as it was.
    EXPECT_EQ(readWholeFile(out), old);
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace tsx

namespace tsx {
namespace {

// Pieces cut from the band stream hold exactly the mosaic's pixels of their
// rectangles, whatever the bands and however the pieces overlap.
TEST_F(RenderTest, PiecesWrittenFromTheBandsAreTheMosaicsRectangles)
{
    RecordingSink sink;
    for (int k = 0; k < 4; ++k)
        sink.paths.push_back(writePicture("s" + std::to_string(k) + ".bmp", 6, 5, {{uint8_t(60 * k), 140, uint8_t(30 * k)}}));
    auto job = makeJob(13, 9, 7, 5);  // 63 × 65 pixels
    job->settings.allowHFlip = true;
    for (int r = 0; r < 13; ++r)
        for (int c = 0; c < 9; ++c)
            job->placementGrid.at(c, r) = CellPlacement{(r + c) % 4, 2 * c - r, 0, r - 2 * c, 1};
    Random random;
    random.setState(8);
    renderInto(*job, random, sink);
    ASSERT_TRUE(sink.ok) << sink.error;
    // A copy of the in-memory render, taken before the piece runs, is the reference.
    const TDIB whole = job->mosaicImage;

    // two rows of pieces that overlap by 7 rows and columns, one past a band edge
    const std::vector<TRect> rects{{0, 0, 30, 40}, {23, 0, 63, 40}, {0, 33, 30, 65}, {23, 33, 63, 65}};
    for (const auto& [kind, ext] : {std::pair{ImageFileKind::Bmp, ".bmp"}, std::pair{ImageFileKind::Png, ".png"}}) {
        for (int bandRows : {1, 4}) {
            std::vector<MosaicPiece> pieces;
            for (size_t k = 0; k < rects.size(); ++k)
                pieces.push_back({rects[k], (m_dir / ("piece" + std::to_string(k) + ext)).string()});
            ImageWriteOptions options;
            options.kind = kind;
            random.setState(8);
            sink.messages.clear();
            // Each piece file is then read back and must hold, row by row, exactly the pixels of
            // its rectangle in the reference.
            renderMosaicToPieces(*job, random, sink.sources(), sink, pieces, options, {}, bandRows);
            ASSERT_TRUE(sink.ok) << sink.error;
            EXPECT_EQ(sink.messages.size(), 1u);
            for (const MosaicPiece& piece : pieces) {
                TPicture picture;
                LoadPicture(piece.fileName, picture);
                const TDIB& got = *picture.Graphic()->PixelRaster();
                const TRect& r = piece.source;
                ASSERT_EQ(got.Width(), r.Right - r.Left);
                ASSERT_EQ(got.Height(), r.Bottom - r.Top);
                for (int y = r.Top; y < r.Bottom; ++y)
                    ASSERT_TRUE(std::equal(got.ScanLine(y - r.Top), got.ScanLine(y - r.Top) + got.Width() * 3,
                                           whole.ScanLine(y) + r.Left * 3))
                        << piece.fileName << " row " << y << " in bands of " << bandRows;
            }
        }
    }

    // a render stopped half way leaves no temporary file of the pieces it had open
    struct StoppingSink : RecordingSink {
        std::atomic<bool> stop{false};
        void bandFinished(const TDIB& band, int firstPixelRow, int pixelRows) override
        {
            RecordingSink::bandFinished(band, firstPixelRow, pixelRows);
            // The stop is set once the bands reach pixel row 30, above row 40 where the upper
            // pieces end, so no piece is complete when the run stops.
            if (firstPixelRow + pixelRows >= 30)
                stop = true;
        }
    } stopping;
    stopping.paths = sink.paths;
    RenderOptions options;
    options.stop = &stopping.stop;
    std::vector<MosaicPiece> pieces;
    for (size_t k = 0; k < rects.size(); ++k)
        pieces.push_back({rects[k], (m_dir / ("stopped" + std::to_string(k) + ".png")).string()});
    ImageWriteOptions png;
    png.kind = ImageFileKind::Png;
    renderMosaicToPieces(*job, random, stopping.sources(), stopping, pieces, png, options, 1);
    EXPECT_EQ(stopping.end, RenderEnd::Stopped);
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
        // Neither a temporary file nor a finished file of any stopped piece may remain.
        EXPECT_EQ(entry.path().filename().string().find("stopped"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace tsx
