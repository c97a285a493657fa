/*
 * Checks the project file round trip: buildProjectImage lays a job and its image list out as an
 * 80-byte header, the CRLF-joined path text, the signature block and an 800 × 800 table of 20-byte
 * placement records; parseProject reads those bytes back and commitProject puts them into a job
 * and list. A file that is refused must leave the target job and list unchanged.
 * sizeMosaicForProject is checked against the loaded sizes, and saveProject and loadProject
 * against a real file.
 */
#include "document/project_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "raster/byte_io.h"
#include "raster/errors.h"
#include "document/wizard_defaults.h"

namespace tsx {
namespace {

// job is declared before list, and members are built in declaration order, so the job already
// exists when list binds to its signatureStream.
struct Fixture {
    std::unique_ptr<MosaicJob> job = std::make_unique<MosaicJob>();
    ImageList list{job->signatureStream};
};

// A finished 20 × 30 job with two pictures, placed and counted.
void fillJob(Fixture& f)
{
    MosaicSettings& s = f.job->settings;
    s = wizardDefaultSettings();
    s.rows = 20;
    s.cols = 30;
    s.cellWidth = 40;
    s.cellHeight = 25;
    s.mosaicWidth = 1200;
    s.mosaicHeight = 500;
    s.diskSpaceMB = 1.7;
    s.sourceRedAdjust = -12;
    s.allowHFlip = true;
    f.list.append("/pics/one.jpg", CellSignature{1, 2, 3, 0, 0});
    f.list.append("/pics/two.jpg", CellSignature{4, 5, 6, 0, 0});
    // The working signatures start as a copy of the stream the list appended to, and each is then
    // given a count in its last field (400 and 200).
    f.job->workingSignatures = f.job->signatureStream;
    setSignatureAt(f.job->workingSignatures, 0, CellSignature{1, 2, 3, 0, 400});
    setSignatureAt(f.job->workingSignatures, 1, CellSignature{4, 5, 6, 0, 200});
    // Every cell of the 20 × 30 grid gets its own record, so a swap of rows and columns in the
    // layout would show up as a byte difference.
    for (int c = 0; c < 30; ++c)
        for (int r = 0; r < 20; ++r)
            f.job->placementGrid.at(c, r) = CellPlacement{(c + r) % 3 == 0, c - r, -c, r, 1};
    // a record outside the grid is written and read like the others
    f.job->placementGrid.at(799, 799) = CellPlacement{77, 300, -300, 9999, 5};
}

TEST(ProjectFile, LayoutOfTheBlocks)
{
    Fixture f;
    fillJob(f);
    const std::vector<uint8_t> image = buildProjectImage(*f.job, f.list);
    // Each path is 13 characters plus CRLF, so the text is 2 × 15 = 30 bytes. The 12,800,080 is
    // the 80-byte header plus 640000 records of 20 bytes, and 16 is two signatures of 8 bytes
    // each.
    const size_t textBytes = 2 * (13 + 2);
    ASSERT_EQ(image.size(), 12'800'080 + textBytes + 16);
    // the lengths are written into the job and the settings block
    EXPECT_EQ(f.job->settings.savedFileListBytes, int32_t(textBytes));
    EXPECT_EQ(f.job->settings.savedSignatureBytes, 16);
    ByteReader r(image);
    r.seek(32);
    EXPECT_EQ(r.i32le(), 500);  // height before width
    EXPECT_EQ(r.i32le(), 1200);
    // Offset 72 holds the signature block's length and offset 76 the text length.
    r.seek(72);
    EXPECT_EQ(r.i32le(), 16);
    EXPECT_EQ(r.i32le(), int32_t(textBytes));
    EXPECT_EQ(std::string(image.begin() + 80, image.begin() + 80 + ptrdiff_t(textBytes)),
              "/pics/one.jpg\r\n/pics/two.jpg\r\n");
    // Signatures follow the text at 8 bytes each, so 12 bytes in is the last field of the second
    // signature, its count of 200.
    r.seek(80 + textBytes + 12);
    EXPECT_EQ(r.i32le(), 200);
    // column 1, row 0 of the table
    r.seek(80 + textBytes + 16 + 16000);
    EXPECT_EQ(r.i32le(), 0);
    EXPECT_EQ(r.i32le(), 1);
    EXPECT_EQ(r.i32le(), -1);
    // Header bytes 13–15, 53–55 and 69–71 must be zero, and so must bytes 17–19 of every 997th
    // record.
    for (size_t reserved : {13, 14, 15, 53, 54, 55, 69, 70, 71})
        EXPECT_EQ(image[reserved], 0) << reserved;
    for (size_t cell = 0; cell < 640000; cell += 997)
        for (size_t b = 17; b < 20; ++b)
            ASSERT_EQ(image[80 + textBytes + 16 + cell * 20 + b], 0);
}

TEST(ProjectFile, LoadThenSaveGivesTheSameBytes)
{
    Fixture saved;
    fillJob(saved);
    const std::vector<uint8_t> image = buildProjectImage(*saved.job, saved.list);

    Fixture loaded;
    // This stale entry shows that commitProject replaces the list rather than appending to it.
    loaded.list.append("/old/stays-out.jpg", CellSignature{9, 9, 9, 0, 0});
    commitProject(parseProject(image), *loaded.job, loaded.list);
    EXPECT_EQ(loaded.job->settings, saved.job->settings);
    EXPECT_EQ(loaded.list.paths(), saved.list.paths());
    EXPECT_EQ(loaded.job->workingSignatures, saved.job->workingSignatures);
    EXPECT_TRUE(loaded.job->placementGrid == saved.job->placementGrid);
    // the signature stream is not in the file and keeps its old contents
    EXPECT_EQ(loaded.job->signatureStream.size(), 8u);
    // Saving what was loaded reproduces the file byte for byte, including the record at 799, 799
    // that lies outside the grid.
    EXPECT_EQ(buildProjectImage(*loaded.job, loaded.list), image);
}

TEST(ProjectFile, EmptyImageListAndUnplacedJob)
{
    Fixture f;
    f.job->settings = wizardDefaultSettings();
    f.job->settings.selfMosaic = true;
    const std::vector<uint8_t> image = buildProjectImage(*f.job, f.list);
    // With no paths and no signatures, both variable blocks are empty and only the header and the
    // table remain.
    ASSERT_EQ(image.size(), 12'800'080u);
    Fixture loaded;
    loaded.list.append("x", CellSignature{});
    commitProject(parseProject(image), *loaded.job, loaded.list);
    EXPECT_TRUE(loaded.list.empty());
    EXPECT_TRUE(loaded.job->workingSignatures.empty());
}

TEST(ProjectFile, JobThatWasNeverSizedStillLoads)
{
    // saved before any mosaic was made: no rows, no columns
    Fixture f;
    const std::vector<uint8_t> image = buildProjectImage(*f.job, f.list);
    const ProjectContents c = parseProject(image);
    EXPECT_EQ(c.settings.rows, 0);
    EXPECT_EQ(c.settings.mosaicWidth, 0);
}

// Every refusal leaves the job exactly as it was.
class BadProject : public ::testing::Test {
protected:
    // The target differs from the good file in every block, so any partial commit would change the
    // bytes it saves to.
    void SetUp() override
    {
        Fixture source;
        fillJob(source);
        m_good = buildProjectImage(*source.job, source.list);
        m_target.list.append("/kept.jpg", CellSignature{7, 7, 7, 0, 0});
        m_target.job->settings = wizardDefaultSettings();
        m_target.job->workingSignatures = {1, 2, 3, 4, 5, 6, 7, 8};
        m_target.job->placementGrid.at(3, 3).imageIndex = 42;
        m_before = buildProjectImage(*m_target.job, m_target.list);
    }
    // Returns a copy of the good file with a little-endian int32 written over the four bytes at
    // offset.
    std::vector<uint8_t> withInt(size_t offset, int32_t v) const
    {
        std::vector<uint8_t> b = m_good;
        for (int i = 0; i < 4; ++i)
            b[offset + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
        return b;
    }
    // Requires an EInvalidProject whose message contains words, then checks that the target still
    // saves to m_before. A commit that throws after changing the target therefore fails the second
    // check.
    void expectRefused(const std::vector<uint8_t>& bytes, const char* words)
    {
        try {
            commitProject(parseProject(bytes), *m_target.job, m_target.list);
            ADD_FAILURE() << "accepted a file with " << words;
        } catch (const EInvalidProject& e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
        }
        EXPECT_EQ(buildProjectImage(*m_target.job, m_target.list), m_before);
    }

    std::vector<uint8_t> m_good;
    std::vector<uint8_t> m_before;
    Fixture m_target;
};

TEST_F(BadProject, LengthsNegativeOrPastTheEnd)
{
    // A signature length of 17 moves the table one byte, so its last record runs past the end of
    // the file.
    expectRefused(withInt(72, -8), "negative");
    expectRefused(withInt(76, -1), "negative");
    expectRefused(withInt(76, INT32_MAX), "ends before");
    expectRefused(withInt(72, 17), "ends before");
    expectRefused(std::vector<uint8_t>(m_good.begin(), m_good.end() - 1), "ends before");
    expectRefused(std::vector<uint8_t>(m_good.begin(), m_good.begin() + 79), "too short");
    expectRefused({}, "too short");
}

TEST_F(BadProject, GridOutsideTheTable)
{
    // Offsets 16 and 20 hold rows and columns; 801, 0 and -5 all lie outside the 800 × 800 table.
    expectRefused(withInt(16, 801), "rows or columns");
    expectRefused(withInt(20, 0), "rows or columns");
    expectRefused(withInt(16, -5), "rows or columns");
}

TEST_F(BadProject, SizesThatCannotBeRendered)
{
    expectRefused(withInt(24, 0), "cell size");
    expectRefused(withInt(28, 100000), "cell size");
    // A width of 1201 no longer equals 30 columns × 40 pixels.
    expectRefused(withInt(36, 1201), "does not match");
    // Rows, columns, cell sizes and pixel sizes are all set consistently, 640 × 800 = 512000 each
    // way, so only the disk limit can refuse this file.
    std::vector<uint8_t> huge = withInt(16, 640);  // 640 × 640 cells of 800 × 800
    for (auto [offset, v] : {std::pair{20, 640}, {24, 800}, {28, 800}, {32, 512000}, {36, 512000}})
        for (int i = 0; i < 4; ++i)
            huge[size_t(offset) + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    expectRefused(huge, "1200 MB");
}

TEST_F(BadProject, OffsetsOutsideTheColourRange)
{
    expectRefused(withInt(0, 256), "source");
    expectRefused(withInt(8, INT32_MIN), "source");
    // The table starts after the 80-byte header, 30 text bytes and 16 signature bytes. Offset 8 of
    // the record at column 29, row 19 is its -c field.
    const size_t table = 80 + 30 + 16;
    expectRefused(withInt(table + (29 * 800 + 19) * 20 + 8, -256), "cell");
}

TEST(ProjectFile, MosaicRasterTakesTheLoadedSizeAndKeepsPixelsOfTheSameSize)
{
    Fixture f;
    fillJob(f);
    sizeMosaicForProject(*f.job);
    TDIB& image = f.job->mosaicImage;
    ASSERT_EQ(image.Width(), 1200);
    ASSERT_EQ(image.Height(), 500);
    ASSERT_EQ(image.BitCount(), 24);
    // A pixel written before the second call shows whether a call with the same size reallocates
    // the raster.
    image.RowPointer(7)[9] = 123;
    sizeMosaicForProject(*f.job);
    EXPECT_EQ(image.ScanLine(7)[9], 123);

    // Default settings have zero width and height, so the raster is emptied.
    f.job->settings = MosaicSettings{};
    sizeMosaicForProject(*f.job);
    EXPECT_TRUE(image.IsEmpty());
}

TEST(ProjectFile, ThroughAFileOnDisk)
{
    Fixture f;
    fillJob(f);
    // The process id keeps test runs that happen at the same time from sharing one file.
    const std::string name = (std::filesystem::temp_directory_path() /
                              ("tsx-project-" + std::to_string(::getpid()) + ".TSX")).string();
    saveProject(name, *f.job, f.list);
    Fixture loaded;
    loadProject(name, *loaded.job, loaded.list);
    std::filesystem::remove(name);
    EXPECT_EQ(loaded.list.paths(), f.list.paths());
    // Once the file is gone, the load throws on open and the list keeps the two paths it already
    // had.
    EXPECT_THROW(loadProject(name, *loaded.job, loaded.list), EFOpenError);
    EXPECT_EQ(loaded.list.count(), 2u);
}

}  // namespace
}  // namespace tsx
