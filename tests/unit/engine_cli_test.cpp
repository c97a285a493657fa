// The batch tool's mosaic commands, run as a user runs them.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "batch_tool_support.h"
#include "engine_test_support.h"
#include "imageio/picture.h"
#include "raster/byte_io.h"
#include "document/image_list.h"

namespace tsx {
namespace {

namespace fs = std::filesystem;

// Two makes with seed 99 must match byte for byte, in both the mosaic and the project file.
TEST_F(BatchToolTest, MakeIsRepeatableWithASeedAndRenderRedrawsTheProject)
{
    ASSERT_EQ(run(makeArgs("a.bmp", "--seed 99 --use-all --random-level 8 --project '" + path("a.tsx") +
                                        "' --stats '" + path("a.txt") + "' --imagelist-out '" + path("a.iml") + "'")),
              0)
        << m_err;
    ASSERT_EQ(run(makeArgs("b.bmp", "--seed 99 --use-all --random-level 8 --project '" + path("b.tsx") + "'")), 0)
        << m_err;
    EXPECT_TRUE(readWholeFile(path("a.bmp")) == readWholeFile(path("b.bmp")));
    EXPECT_TRUE(readWholeFile(path("a.tsx")) == readWholeFile(path("b.tsx")));

    TPicture mosaic;
    LoadPicture(path("a.bmp"), mosaic);
    // 18 columns of 24-pixel cells and 16 rows of 30-pixel cells give 432 by 480, the same grid
    // the explicit make further down gives.
    EXPECT_EQ(mosaic.Width(), 18 * 24);
    EXPECT_EQ(mosaic.Height(), 16 * 30);

    // Rendering the saved project has to reproduce the make output exactly.
    ASSERT_EQ(run("render --quiet --project '" + path("a.tsx") + "' --out '" + path("c.bmp") + "'"), 0) << m_err;
    EXPECT_TRUE(readWholeFile(path("a.bmp")) == readWholeFile(path("c.bmp")));

    ASSERT_EQ(run("stats --project '" + path("a.tsx") + "'"), 0) << m_err;
    EXPECT_NE(m_out.find("p0.bmp"), std::string::npos) << m_out;
    EXPECT_FALSE(slurp(path("a.txt")).empty());
    EXPECT_TRUE(fs::exists(path("a.iml")));

    // The ImageList file fills the cells as the folder did.
    ASSERT_EQ(run("make --quiet --seed 99 --use-all --random-level 8 --rows 16 --cols 18 --cell-width 24 "
                  "--cell-height 30 --source '" + path("source.bmp") + "' --imagelist '" + path("a.iml") +
                  "' --out '" + path("d.bmp") + "'"),
              0)
        << m_err;
    // Loading the pictures from the .iml written by the first make, with the same seed and grid,
    // gives the same bytes as loading them from the folder.
    EXPECT_TRUE(readWholeFile(path("a.bmp")) == readWholeFile(path("d.bmp")));
}

// Each signal is sent once the temporary output exists; the tool must exit normally with 128 plus
// the signal number (130 for SIGINT, 143 for SIGTERM), print a word for the signal, keep the old
// file, and leave no temporary file.
TEST_F(BatchToolTest, AnInterruptOrATerminateStopsTheRenderAndLeavesTheOldOutputAlone)
{
    const std::string out = path("big.png");
    const std::vector<uint8_t> old{'o', 'l', 'd', ' ', 'm', 'o', 's', 'a', 'i', 'c'};
    // the largest grid, compressed: far longer than the signal takes to come
    const std::string args = "make --quiet --seed 5 --rows 640 --cols 640 --cell-width 24 --cell-height 24 --source '" +
                             path("source.bmp") + "' --images '" + (m_dir / "pics").string() + "' --out '" + out + "'";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        // The ten known bytes are restored before each signal, so the check after the signal shows
        // the render did not replace them.
        writeWholeFile(out, old);
        const pid_t child = startTool(args);
        ASSERT_GT(child, 0);
        // the signal comes once the render has begun its file
        auto writing = [&] {
            for (const auto& entry : fs::directory_iterator(m_dir))
                if (entry.path().filename().string().rfind("big.png.tmp-", 0) == 0)
                    return true;
            return false;
        };
        int status = 0;
        EXPECT_TRUE(signalWhen(child, signal, writing, status))
            << "the tool ended before the signal: " << slurp(path("err.txt"));
        // WIFEXITED is required: a tool that the signal simply killed would fail here and not
        // reach the exit-code check.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << slurp(path("err.txt"));
        EXPECT_NE(slurp(path("err.txt")).find(signal == SIGINT ? "Interrupted" : "Terminated"), std::string::npos)
            << slurp(path("err.txt"));
        EXPECT_EQ(readWholeFile(out), old);
        // Every entry in the case folder is checked, so a leftover .tmp- file from either signal
        // fails the test.
        for (const auto& entry : fs::directory_iterator(m_dir))
            EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

// Out-of-range values and a make with no --images exit 2 as usage errors; a source that cannot be
// opened exits 1; neither writes the output.
TEST_F(BatchToolTest, BadValuesAreUsageErrorsAndFailuresExitWithTheMessage)
{
    // Each value sits just past an accepted one: 16 rows, cell width 800 and random level 8 are
    // used elsewhere in these tests.
    EXPECT_EQ(run(makeArgs("x.bmp", "--rows 15")), 2);
    EXPECT_EQ(run(makeArgs("x.bmp", "--cell-width 801")), 2);
    EXPECT_EQ(run(makeArgs("x.bmp", "--random-level 9")), 2);
    EXPECT_EQ(run(makeArgs("x.bmp", "--max-repeat 0")), 2);
    EXPECT_EQ(run(makeArgs("x.bmp", "--red -256")), 2);
    EXPECT_EQ(run("make --source '" + path("source.bmp") + "' --out '" + path("x.bmp") + "'"), 2);
    EXPECT_FALSE(fs::exists(path("x.bmp")));

    EXPECT_EQ(run("make --quiet --source '" + path("missing.bmp") + "' --images '" + (m_dir / "pics").string() +
                  "' --out '" + path("x.bmp") + "'"),
              1);
    EXPECT_NE(m_err.find("Cannot open file"), std::string::npos) << m_err;
    EXPECT_FALSE(fs::exists(path("x.bmp")));
}

// --detail 0 must give the same bytes as no --detail at all, and 5 is out of range.
TEST_F(BatchToolTest, DetailMatchingIsAnOptionWhoseProjectRendersAsAnyOtherAndStatsMeasureIt)
{
    ASSERT_EQ(run(makeArgs("plain.bmp", "--seed 5")), 0) << m_err;
    ASSERT_EQ(run(makeArgs("off.bmp", "--seed 5 --detail 0")), 0) << m_err;
    EXPECT_TRUE(readWholeFile(path("plain.bmp")) == readWholeFile(path("off.bmp")));
    EXPECT_EQ(run(makeArgs("x.bmp", "--detail 5")), 2);

    ASSERT_EQ(run(makeArgs("detail.bmp", "--seed 5 --detail 3 --project '" + path("detail.tsx") + "'")), 0) << m_err;
    // Level 3 must change the mosaic, yet its project renders back to the same bytes.
    EXPECT_FALSE(readWholeFile(path("plain.bmp")) == readWholeFile(path("detail.bmp")));
    ASSERT_EQ(run("render --quiet --project '" + path("detail.tsx") + "' --out '" + path("again.bmp") + "'"), 0)
        << m_err;
    EXPECT_TRUE(readWholeFile(path("detail.bmp")) == readWholeFile(path("again.bmp")));

    // the statistic first, as it always was; the figures after it
    ASSERT_EQ(run("stats --project '" + path("detail.tsx") + "'"), 0) << m_err;
    const std::string plainStats = m_out;
    ASSERT_EQ(run("stats --quiet --missing-colours --project '" + path("detail.tsx") + "' --source '" +
                  path("source.bmp") + "'"),
              0)
        << m_err;
    // The offset comes from the fuller output and is also applied to the plain output, so
    // everything before the added figures must match character for character.
    const size_t figures = m_out.find("\nMatch distance: mean ");
    ASSERT_NE(figures, std::string::npos) << m_out;
    EXPECT_EQ(plainStats.substr(0, figures), m_out.substr(0, figures));
    EXPECT_NE(m_out.find("Fidelity: SSIM 0.", figures), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("\nColours the pictures lack:\n#"), std::string::npos) << m_out;
}

// p0 to p5 move into pics/2024/05 and a text file named broken.png goes into pics/2024, so the top
// folder keeps six pictures and the tree holds twelve good ones and one bad one.
TEST_F(BatchToolTest, RecursiveTakesSubfoldersAndSkipBadListsWhatItWentPast)
{
    // six of the twelve pictures move two levels down, one damaged file joins them
    fs::create_directories(m_dir / "pics" / "2024" / "05");
    for (int k = 0; k < 6; ++k)
        fs::rename(m_dir / "pics" / ("p" + std::to_string(k) + ".bmp"),
                   m_dir / "pics" / "2024" / "05" / ("p" + std::to_string(k) + ".bmp"));
    std::ofstream(m_dir / "pics" / "2024" / "broken.png") << "not a picture";

    const std::string imagelist = "imagelist --quiet --images '" + (m_dir / "pics").string() + "' --out '";
    ASSERT_EQ(run(imagelist + path("flat.iml") + "'"), 0) << m_err;
    // Without --skip-bad, the bad PNG stops the recursive listing with exit 1, and no list file is
    // left.
    EXPECT_EQ(run(imagelist + path("deep.iml") + "' --recursive"), 1);
    // the file that stopped the load is named with its reader's message
    EXPECT_NE(m_err.find((m_dir / "pics" / "2024" / "broken.png").string() + ": PNG: "), std::string::npos) << m_err;
    EXPECT_FALSE(fs::exists(path("deep.iml")));
    ASSERT_EQ(run(imagelist + path("deep.iml") + "' --recursive --skip-bad"), 0) << m_err;
    EXPECT_NE(m_err.find("Skipped 1 picture that could not be loaded:"), std::string::npos) << m_err;
    EXPECT_NE(m_err.find((m_dir / "pics" / "2024" / "broken.png").string() + ": PNG: "), std::string::npos) << m_err;

    std::vector<uint8_t> flatStream, deepStream;
    ImageList flat(flatStream), deep(deepStream);
    flat.loadIml(path("flat.iml"));
    // The flat list sees only p6 to p11, the six left at the top.
    EXPECT_EQ(flat.count(), 6u);
    deep.loadIml(path("deep.iml"));
    ASSERT_EQ(deep.count(), 12u);
    // Entries 0 to 5 are the top-level pictures, so the first moved picture, 2024/05/p0.bmp, is
    // entry 6.
    EXPECT_EQ(deep.path(6), (m_dir / "pics" / "2024" / "05" / "p0.bmp").string());

    // make takes the same flags; without them the result is the flat folder's
    EXPECT_EQ(run(makeArgs("deep.bmp", "--seed 3 --recursive --skip-bad --imagelist-out '" + path("made.iml") + "'")), 0)
        << m_err;
    // make with --recursive --skip-bad lists the same files, byte for byte, as the imagelist
    // command.
    EXPECT_EQ(slurp(path("made.iml")), slurp(path("deep.iml")));
    // the cache only saves decoding: the same mosaic with it and without it
    ASSERT_EQ(run(makeArgs("cached.bmp", "--seed 3 --recursive --skip-bad")), 0) << m_err;
    ASSERT_EQ(run(makeArgs("uncached.bmp", "--seed 3 --recursive --skip-bad --no-cache")), 0) << m_err;
    // Both runs use the same seed and flags as deep.bmp, so any byte difference would come from
    // the cache.
    EXPECT_EQ(slurp(path("cached.bmp")), slurp(path("deep.bmp")));
    EXPECT_EQ(slurp(path("uncached.bmp")), slurp(path("deep.bmp")));
}

// The extension picks the format: LZW TIFF must hold exactly the BMP's pixels, compared row by row
// at 3 bytes a pixel, and the JPEG must begin with the FF D8 start marker.
TEST_F(BatchToolTest, OutputKindFollowsTheExtensionAndItsLimitsAreToldBeforeAnyWork)
{
    ASSERT_EQ(run(makeArgs("a.bmp", "--seed 7 --hflip")), 0) << m_err;
    ASSERT_EQ(run(makeArgs("a.tif", "--seed 7 --hflip --compression lzw --dpi 300")), 0) << m_err;
    ASSERT_EQ(run(makeArgs("a.jpg", "--seed 7 --hflip --quality 80")), 0) << m_err;
    TPicture bmp, tif;
    LoadPicture(path("a.bmp"), bmp);
    LoadPicture(path("a.tif"), tif);
    const TDIB& expected = *bmp.Graphic()->PixelRaster();
    const TDIB& got = *tif.Graphic()->PixelRaster();
    ASSERT_EQ(got.Width(), expected.Width());
    ASSERT_EQ(got.Height(), expected.Height());
    for (int y = 0; y < got.Height(); ++y)
        ASSERT_TRUE(std::equal(got.ScanLine(y), got.ScanLine(y) + got.Width() * 3, expected.ScanLine(y))) << y;
    const std::vector<uint8_t> jpeg = readWholeFile(path("a.jpg"));
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    // a name without an extension is a bitmap, as always
    ASSERT_EQ(run(makeArgs("a", "--seed 7 --hflip")), 0) << m_err;
    EXPECT_TRUE(readWholeFile(path("a")) == readWholeFile(path("a.bmp")));

    const std::string from = "make --quiet --source '" + path("source.bmp") + "' --images '" + (m_dir / "pics").string();
    // 640 columns of 120 pixels is 76800 pixels wide, past JPEG's 65535 limit; this is reported
    // with exit 1 before any picture is read.
    EXPECT_EQ(run(from + "' --out '" + path("wide.jpg") + "' --cols 640 --cell-width 120"), 1);
    EXPECT_NE(m_err.find("A JPEG file holds at most 65535 pixels a side"), std::string::npos) << m_err;
    // 640 × 800 is 512000 pixels a side, which at 3 bytes a pixel is far above 4 GB.
    EXPECT_EQ(run(from + "' --out '" + path("huge.bmp") + "' --rows 640 --cols 640 --cell-width 800 --cell-height 800"),
              1);
    EXPECT_NE(m_err.find("A BMP file holds at most 4 GB"), std::string::npos) << m_err;
    // A missing output folder is caught before work, with its own message.
    EXPECT_EQ(run(makeArgs("none/x.png", "")), 1);
    EXPECT_EQ(m_err, "Cannot create file " + path("none/x.png") + ": the folder does not exist\n");
    // An unknown compression name is a usage error, exit 2; the loop below checks that none of
    // these three outputs exists.
    EXPECT_EQ(run(makeArgs("x.tif", "--compression zip")), 2);
    for (const char* name : {"wide.jpg", "huge.bmp", "x.tif"})
        EXPECT_FALSE(fs::exists(path(name))) << name;
}

// A poster for a print shop: the pieces, laid at their places, are the
// mosaic, and neighbours share the overlap asked for.
TEST_F(BatchToolTest, SplitPiecesJoinIntoTheMosaicAndAreCheckedBeforeAnyWork)
{
    // The unsplit 432 × 480 PNG is the reference every piece is compared against.
    ASSERT_EQ(run(makeArgs("a.png", "--seed 5 --project '" + path("a.tsx") + "'")), 0) << m_err;
    TPicture whole;
    LoadPicture(path("a.png"), whole);
    const TDIB& mosaic = *whole.Graphic()->PixelRaster();
    ASSERT_EQ(mosaic.Width(), 432);
    ASSERT_EQ(mosaic.Height(), 480);

    // 2 mm at 254 dpi: 20 pixels shared across each join
    ASSERT_EQ(run("render --quiet --project '" + path("a.tsx") + "' --out '" + path("p.png") +
                  "' --split 3x2 --overlap-mm 2 --dpi 254"),
              0)
        << m_err;
    EXPECT_FALSE(fs::exists(path("p.png")));
    // 3 across divides 432 into 144-pixel steps and 2 down divides 480 into 240; 2 mm at 254 dpi
    // is 20 pixels, which is added to the right and bottom of every piece except the last, so
    // column 1 spans 0 to 164 and row 2 spans 240 to 480.
    const int lefts[3] = {0, 144, 288}, rights[3] = {164, 308, 432}, tops[2] = {0, 240}, bottoms[2] = {260, 480};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Pieces are named with row and column counted from 1, after the --out name without
            // its extension; the --out file itself is never written.
            const std::string name = "p-r" + std::to_string(r + 1) + "c" + std::to_string(c + 1) + ".png";
            TPicture piece;
            LoadPicture(path(name), piece);
            const TDIB& got = *piece.Graphic()->PixelRaster();
            ASSERT_EQ(got.Width(), rights[c] - lefts[c]) << name;
            ASSERT_EQ(got.Height(), bottoms[r] - tops[r]) << name;
            // Each piece row must equal the mosaic row at the same place, starting lefts[c] × 3
            // bytes in.
            for (int y = 0; y < got.Height(); ++y)
                ASSERT_TRUE(std::equal(got.ScanLine(y), got.ScanLine(y) + got.Width() * 3,
                                       mosaic.ScanLine(tops[r] + y) + lefts[c] * 3))
                    << name << " row " << y;
        }
    }
    // make writes the same pieces as render
    ASSERT_EQ(run(makeArgs("m.png", "--seed 5 --split 3x2 --overlap-mm 2 --dpi 254")), 0) << m_err;
    // Only the last piece is compared; render and make, with the same seed and split, must write
    // it byte for byte.
    EXPECT_EQ(readWholeFile(path("m-r2c3.png")), readWholeFile(path("p-r2c3.png")));

    // a piece that cannot be written stops the command before anything is
    // drawn, and no other piece is begun
    fs::create_directories(path("q-r1c2.bmp"));
    EXPECT_EQ(run(makeArgs("q.bmp", "--seed 5 --split 2x1")), 1);
    EXPECT_NE(m_err.find("Cannot create file " + path("q-r1c2.bmp")), std::string::npos) << m_err;
    EXPECT_FALSE(fs::exists(path("q-r1c1.bmp")));
    // A split without the CxR form exits 1, while --overlap-mm without --split exits 2.
    EXPECT_EQ(run(makeArgs("q.bmp", "--seed 5 --split 2")), 1);
    EXPECT_NE(m_err.find("--split 2: give pages across and down as CxR"), std::string::npos) << m_err;
    EXPECT_EQ(run(makeArgs("q.bmp", "--seed 5 --overlap-mm 3")), 2);  // a usage error
    EXPECT_NE(m_err.find("--overlap-mm requires --split"), std::string::npos) << m_err;
}

}  // namespace
}  // namespace tsx
