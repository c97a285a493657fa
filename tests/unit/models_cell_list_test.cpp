// The cell list read back as a spreadsheet would read it, against the
// placement and the pixels it claims to describe.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch_tool_support.h"
#include "csv_reader.h"
#include "document/cell_list.h"
#include "document/project_file.h"
#include "imageio/picture.h"
#include "raster/byte_io.h"

namespace tsx {
namespace {

namespace fs = std::filesystem;
using Rows = test::CsvRows;

// The list as a spreadsheet reads it; anything malformed fails the test.
Rows parseCsv(const std::string& text)
{
    std::string problem;
    const std::optional<Rows> rows = test::readCsv(text, &problem);
    EXPECT_TRUE(rows.has_value()) << problem;
    return rows.value_or(Rows{});
}

class CellListTest : public BatchToolTest {
protected:
    void SetUp() override
    {
        BatchToolTest::SetUp();
        if (IsSkipped())
            return;
        // names a careless writer would split or break
        fs::rename(m_dir / "pics" / "p1.bmp", m_dir / "pics" / "one, two.bmp");
        fs::rename(m_dir / "pics" / "p2.bmp", m_dir / "pics" / "say \"cheese\".bmp");
        fs::rename(m_dir / "pics" / "p3.bmp", m_dir / "pics" / "caf\xc3\xa9.bmp");
    }
};

// Two runs of the same seeded job differ only in --cells-csv, so byte-equal pictures and projects
// show that writing the list changes nothing else.
TEST_F(CellListTest, TheListReadsBackAsTheProjectsPlacementAndLeavesEveryOtherFileAsItWas)
{
    ASSERT_EQ(run(makeArgs("a.bmp", "--seed 5 --use-all --project '" + path("a.tsx") + "' --cells-csv '" +
                                        path("cells.csv") + "'")),
              0)
        << m_err;
    ASSERT_EQ(run(makeArgs("b.bmp", "--seed 5 --use-all --project '" + path("b.tsx") + "'")), 0) << m_err;
    EXPECT_TRUE(readWholeFile(path("a.bmp")) == readWholeFile(path("b.bmp")));
    EXPECT_TRUE(readWholeFile(path("a.tsx")) == readWholeFile(path("b.tsx")));

    const std::string text = slurp(path("cells.csv"));
    const Rows rows = parseCsv(text);
    // One header plus one row per cell; rows run across first over 18 columns, so 16 rows of 18
    // give 288 data rows.
    ASSERT_EQ(rows.size(), 1u + 16 * 18);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"column", "row", "x", "y", "width", "height", "picture", "distance",
                                                 "flips", "locked"}));
    // The saved project is read back so each row can be checked against the placement it claims to
    // describe.
    const ProjectContents project = readProjectFile(path("a.tsx"), ProjectSizeLimit::Streamed);
    std::set<std::string> named;
    for (size_t k = 1; k < rows.size(); ++k) {
        const std::vector<std::string>& f = rows[k];
        ASSERT_EQ(f.size(), 10u) << "line " << k;
        // Data row k=20 is index 19, which gives column 1 and row 1, so x is 24 and y is 30.
        const int col = int(k - 1) % 18, row = int(k - 1) / 18;
        EXPECT_EQ(f[0], std::to_string(col));
        EXPECT_EQ(f[1], std::to_string(row));
        EXPECT_EQ(f[2], std::to_string(col * 24));
        EXPECT_EQ(f[3], std::to_string(row * 30));
        EXPECT_EQ(f[4], "24");
        EXPECT_EQ(f[5], "30");
        const CellPlacement& p = project.placementGrid->at(col, row);
        // The picture column is the project's stored path for the cell's image index, not a name
        // rebuilt from the folder.
        EXPECT_EQ(f[6], project.paths.at(size_t(p.imageIndex))) << "line " << k;
        // The distance is the sum of the absolute channel offsets; offsets -3, 2 and 0 give "5".
        EXPECT_EQ(f[7], std::to_string(std::abs(p.redOffset) + std::abs(p.greenOffset) + std::abs(p.blueOffset)));
        // This job passes no flip options, so every cell reads "none" and "no".
        EXPECT_EQ(f[8], "none");
        EXPECT_EQ(f[9], "no");
        named.insert(fs::path(f[6]).filename().string());
    }
    // every picture is used, so the awkward names went through the quoting
    EXPECT_TRUE(named.count("one, two.bmp") && named.count("say \"cheese\".bmp") && named.count("caf\xc3\xa9.bmp"));
    // Parsing removes the quoting, so this search of the raw text checks that the field was
    // written in quotes with its inner quotes doubled.
    EXPECT_NE(text.find("say \"\"cheese\"\".bmp\""), std::string::npos);

    // render lists the same cells from the project
    ASSERT_EQ(run("render --quiet --project '" + path("a.tsx") + "' --out '" + path("c.bmp") + "' --cells-csv '" +
                  path("again.csv") + "'"),
              0)
        << m_err;
    // Rendering from the saved project must reproduce the list byte for byte and draw the same
    // picture.
    EXPECT_EQ(slurp(path("again.csv")), text);
    EXPECT_TRUE(readWholeFile(path("a.bmp")) == readWholeFile(path("c.bmp")));

    // an output over an input is refused before anything is written
    EXPECT_EQ(run("render --quiet --project '" + path("a.tsx") + "' --out '" + path("d.bmp") + "' --cells-csv '" +
                  path("a.tsx") + "'"),
              1);
    EXPECT_NE(m_err.find("--cells-csv"), std::string::npos) << m_err;
    EXPECT_FALSE(fs::exists(path("d.bmp")));
}

// Each cell's flips, as listed, turn the unflipped drawing of the same
// placement into the flipped one.
TEST_F(CellListTest, TheListedFlipsAreTheOnesTheCellsWereDrawnWith)
{
    // Both runs use seed 8, so the test relies on the flips changing only how cells are drawn, not
    // where pictures go.
    ASSERT_EQ(run(makeArgs("flipped.bmp", "--seed 8 --vflip --hflip --cells-csv '" + path("cells.csv") + "'")), 0)
        << m_err;
    ASSERT_EQ(run(makeArgs("plain.bmp", "--seed 8")), 0) << m_err;
    const Rows rows = parseCsv(slurp(path("cells.csv")));
    ASSERT_EQ(rows.size(), 1u + 16 * 18);
    TPicture flipped, plain;
    LoadPicture(path("flipped.bmp"), flipped);
    LoadPicture(path("plain.bmp"), plain);
    std::set<std::string> seen;
    for (size_t k = 1; k < rows.size(); ++k) {
        const int col = int(k - 1) % 18, row = int(k - 1) / 18;
        const std::string& flips = rows[k][8];
        seen.insert(flips);
        TDIB cell;
        // A 24-bit buffer the size of one cell, filled from the unflipped mosaic.
        cell.Allocate(24, 30, 24);
        // Each mosaic row holds 3 bytes per pixel, so the cell's row starts col*24*3 bytes in, at
        // mosaic row row*30+y.
        for (int y = 0; y < 30; ++y)
            std::memcpy(cell.RowPointer(y), plain.Bitmap().Dib().ScanLine(row * 30 + y) + col * 24 * 3, 24 * 3);
        // "mirrored" selects the horizontal flip and "upside down" the vertical one; a value
        // holding both words applies both.
        cell.Mirror(flips.find("mirrored") != std::string::npos, flips.find("upside down") != std::string::npos);
        // After flipping, the plain cell must match the same region of the flipped mosaic exactly.
        for (int y = 0; y < 30; ++y)
            ASSERT_EQ(std::memcmp(cell.ScanLine(y), flipped.Bitmap().Dib().ScanLine(row * 30 + y) + col * 24 * 3, 24 * 3),
                      0)
                << "cell " << col << ", " << row << " listed as " << flips;
    }
    // Two independent flips give four combinations, and the seeded job is expected to produce all
    // four.
    EXPECT_EQ(seen.size(), 4u) << "the job should show every kind of flip";
}

}  // namespace
}  // namespace tsx
