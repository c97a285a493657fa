/*
 * Tests the cell edits of a placed mosaic: redrawing cells, ranking candidates for a cell,
 * re-placing cells under locks and exclusions, keeping copies apart, undo and redo of edit steps,
 * mapping points to cells, and the marks block of a saved project. The fixture writes noise
 * pictures to a temporary directory for each test and builds a placement job from fixed cell and
 * signature colours. placeAndRender places the job and then renders it from a given seed, so a
 * later redraw can replay the same draws. Other tests compare the edit functions with
 * plainCandidates and plainReplace, which restate the rules over an explicit distance. Several
 * tests set a Random's state just before the call they check, so its draws repeat.
 */
#include "engine/cell_edit.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/edit_history.h"
#include "document/project_file.h"
#include "engine/placement_rules.h"
#include "engine/render.h"
#include "engine_exact_transport.h"
#include "engine_test_support.h"
#include "raster_test_support.h"
#include "render_test_support.h"
#include "document/image_list.h"
#include "document/wizard_defaults.h"

namespace tsx {
namespace {

namespace fs = std::filesystem;

// A placed job of noise pictures of several shapes, with its full render.
class CellEditTest : public testing::Test {
protected:
    // 12 x 10 cells of 9 x 7 pixels make a 90 x 84 mosaic. With 30 pictures for 120 cells, the
    // fixture's maxRepeat of 6 allows 180 copies, which leaves room to spare.
    static constexpr int kRows = 12, kCols = 10, kCellW = 9, kCellH = 7, kPictures = 30;

    void SetUp() override
    {
        // The directory name carries the test name and the process id, so different tests and
        // concurrent runs never share picture files. remove_all clears anything left by an earlier
        // run before the directory is created again.
        m_dir = fs::temp_directory_path() /
                ("tesserix-celledit-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 "-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        test::ColourList cells, signatures;
        // The uint8_t casts wrap modulo 256; for example, k = 7 gives a red of 259 - 256 = 3. This
        // gives each of the 120 cells a fixed colour that the seed does not change.
        for (int k = 0; k < kRows * kCols; ++k)
            cells.push_back({ uint8_t(k * 37), uint8_t(k * 11 + 40), uint8_t(255 - k * 5) });
        for (int i = 0; i < kPictures; ++i) {
            // Widths cycle through 12, 19, 26, 33 and 40 and heights through 9, 20 and 31, so
            // pictures of several shapes get fitted to the 9 x 7 cells. The seed i + 1 gives each
            // picture different noise.
            const TDIB picture = test::noise(12 + i % 5 * 7, 9 + i % 3 * 11, unsigned(i + 1));
            const std::string path = (m_dir / ("p" + std::to_string(i) + ".bmp")).string();
            picture.WriteBmp(path);
            m_paths.push_back(path);
            // Signature i is pushed in the same loop as path i, so one picture index names both
            // its file and its signature.
            signatures.push_back({ uint8_t(i * 53), uint8_t(i * 29 + 7), uint8_t(i * 17 + 100) });
        }
        m_job = test::makePlacementJob(kRows, kCols, cells, signatures);
        MosaicSettings& s = m_job->settings;
        // The mosaic size is set to exactly rows and columns times the cell size, so each cell
        // covers a whole 9 x 7 block of the rendered image.
        s.cellWidth = kCellW;
        s.cellHeight = kCellH;
        s.mosaicWidth = kCols * kCellW;
        s.mosaicHeight = kRows * kCellH;
        s.limitRepeat = true;
        s.maxRepeat = 6;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The placement uses m_random in whatever state it is in. The state is then reset to
    // renderSeed, so a test that wants to replay the render must give its own Random the same
    // seed. An ASSERT inside this void helper returns only from the helper, not from the calling
    // test.
    void placeAndRender(uint32_t renderSeed = 7)
    {
        test::placeSeeded(*m_job, m_random, kPictures);
        // Allocates a 24-bit image, which is the layout bytesOf assumes when it reads three bytes
        // per pixel.
        m_job->mosaicImage.Allocate(kCols * kCellW, kRows * kCellH, 24);
        m_random.setState(renderSeed);
        test::RecordingSink sink;
        sink.paths = m_paths;
        test::renderInto(*m_job, m_random, sink);
        ASSERT_TRUE(sink.ok);
    }

    // Takes only Width() * 3 bytes of each scan line, so any padding at the end of a row is left
    // out and two images compare by their pixels alone.
    static std::vector<uint8_t> bytesOf(const TDIB& dib)
    {
        std::vector<uint8_t> out;
        for (int y = 0; y < dib.Height(); ++y)
            out.insert(out.end(), dib.ScanLine(y), dib.ScanLine(y) + dib.Width() * 3);
        return out;
    }
    // Serialises the whole placement grid into kPlacementGridBytes bytes, so tests can compare
    // grids before and after an edit as plain byte vectors.
    std::vector<uint8_t> gridBytes() const
    {
        std::vector<uint8_t> out(kPlacementGridBytes);
        m_job->placementGrid.writeTo(out.data());
        return out;
    }

    fs::path m_dir;
    std::vector<std::string> m_paths;
    std::unique_ptr<MosaicJob> m_job;
    Random m_random;
};

TEST_F(CellEditTest, ARedrawnCellHasThePixelsOfTheFullRender)
{
    // every option that shapes a cell's pixels, flips included: the redraw
    // replays the render's draws cell by cell
    struct Options {
        bool stretch, mono, sourceMono, enhanceOff, vflip, hflip;
    };
    // Four option sets cover stretching and cutting, mono cells, a mono source, enhancement off,
    // and each flip direction. Each pass places and renders the job again, so no state carries
    // over between option sets.
    for (const Options o : { Options{ true, false, false, false, false, false }, Options{ false, true, false, false, true, true },
                             Options{ false, false, true, false, false, true }, Options{ true, false, false, true, true, false } }) {
        MosaicSettings& s = m_job->settings;
        s.stretchCells = o.stretch;
        // cutEdges is always the opposite of stretchCells, so each pass uses exactly one of the
        // two ways of fitting a picture to its cell.
        s.cutEdges = !o.stretch;
        s.monoCells = o.mono;
        s.sourceMono = o.sourceMono;
        s.colorEnhanceOff = o.enhanceOff;
        s.allowVFlip = o.vflip;
        s.allowHFlip = o.hflip;
        placeAndRender(99);

        // Each change has the cell's current placement as both before and after, so the redraw has
        // to draw exactly what the full render drew, with no other picture involved.
        std::vector<CellChange> all;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                all.push_back({ { c, r }, m_job->placementGrid.at(c, r), m_job->placementGrid.at(c, r) });
        // A fresh Random is set to the render's seed 99, so the redraw can consume the same draws
        // as the render, for example for flips.
        Random replay;
        replay.setState(99);
        std::vector<size_t> told;
        const RedrawnCells redrawn = redrawCells(*m_job, replay, m_paths, all, [&](size_t done, size_t total) {
            EXPECT_EQ(total, all.size());
            told.push_back(done);
        });
        ASSERT_FALSE(told.empty());
        // The progress callback must report done counts in non-decreasing order, and every count
        // stays below the total. The test expects the last report to come before all cells are
        // finished.
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()) && told.back() < all.size());
        ASSERT_TRUE(redrawn.failures.empty());
        ASSERT_EQ(redrawn.pixels.size(), all.size());
        // Each redrawn cell is compared with the pixels copied out of the full render at that
        // cell, so any difference in fitting, flipping or colouring fails the test at that cell.
        for (size_t k = 0; k < all.size(); ++k)
            ASSERT_EQ(bytesOf(redrawn.pixels[k]), bytesOf(copyCellPixels(*m_job, all[k].cell)))
                << "cell " << all[k].cell.col << ", " << all[k].cell.row << " stretch " << o.stretch;
    }
}

TEST_F(CellEditTest, CandidatesFollowTheRulesAndNextCandidateGoesRound)
{
    m_job->settings.noClose = true;
    placeAndRender();
    const CellRef cell{ 4, 5 };
    CellMarks marks;
    // With noClose set, the test expects eight candidates. None of them may be the picture at the
    // cell's left, upper, upper-left, right, lower or lower-right neighbour. The upper-right and
    // lower-left neighbours are not among the offsets checked.
    std::vector<int> candidates = cellCandidates(*m_job, kPictures, marks, cell);
    ASSERT_EQ(candidates.size(), 8u);
    for (const auto& [dc, dr] : std::vector<std::pair<int, int>>{ { -1, 0 }, { 0, -1 }, { -1, -1 }, { 1, 0 }, { 0, 1 }, { 1, 1 } }) {
        const int neighbour = m_job->placementGrid.at(cell.col + dc, cell.row + dr).imageIndex;
        EXPECT_EQ(std::count(candidates.begin(), candidates.end(), neighbour), 0) << dc << "," << dr;
    }
    // Candidates come out in non-decreasing match distance, nearest first.
    for (size_t k = 1; k < candidates.size(); ++k)
        EXPECT_LE(matchDistance(*m_job, cell, candidates[k - 1]), matchDistance(*m_job, cell, candidates[k]));

    // An excluded picture drops out of the next candidate list. The exclusion is then cleared, so
    // the stepping below sees the full list again.
    marks.excluded.insert(candidates[0]);
    const std::vector<int> without = cellCandidates(*m_job, kPictures, marks, cell);
    EXPECT_EQ(std::count(without.begin(), without.end(), candidates[0]), 0);
    marks.excluded.clear();

    // stepping through applies each choice and comes back to the start
    const int start = m_job->placementGrid.at(cell.col, cell.row).imageIndex;
    // The cell's colour is read once here. Every step below must leave the cell showing this same
    // colour, because placementFor sets the offsets for the new picture.
    const CellColour colour = *cellColour(*m_job, cell);
    std::vector<int> seen;
    // Nine steps cover the eight candidates plus one. Each step updates the use counts in
    // workingSignatures before writing the grid, so the next call to nextCandidate sees the new
    // current picture. Going round once shows the first choice again at the end, and the starting
    // picture exactly once.
    for (size_t step = 0; step < candidates.size() + 1; ++step) {
        const std::optional<int> next = nextCandidate(*m_job, kPictures, marks, cell);
        ASSERT_TRUE(next.has_value());
        const CellPlacement before = m_job->placementGrid.at(cell.col, cell.row);
        const CellChange change{ cell, before, placementFor(*m_job, cell, colour, *next) };
        m_job->workingSignatures = signaturesAfter(m_job->workingSignatures, { change });
        m_job->placementGrid.at(cell.col, cell.row) = change.after;
        EXPECT_EQ(*cellColour(*m_job, cell), colour);
        seen.push_back(*next);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), start), 1);
    EXPECT_EQ(seen.back(), seen.front());

    // a picture at its repetition limit is no candidate for another cell
    m_job->settings.maxRepeat = 1;
    for (int picture : cellCandidates(*m_job, kPictures, marks, cell))
        if (picture != m_job->placementGrid.at(cell.col, cell.row).imageIndex) {
            EXPECT_EQ(signatureAt(m_job->workingSignatures, size_t(picture)).useCount, 0);
        }
}

TEST_F(CellEditTest, ReplacingKeepsLockedCellsAndTheRules)
{
    m_job->settings.noClose = true;
    m_job->settings.maxRepeat = 5;
    m_job->settings.randomLevel = 4;
    placeAndRender();
    CellMarks marks;
    // Four cells are locked, and pictures 2, 5 and 11 are excluded. randomLevel 4 lets the
    // re-place pick among more than the nearest candidate, so the rules must hold for choices that
    // are not the best.
    for (const CellRef cell : { CellRef{ 0, 0 }, CellRef{ 3, 3 }, CellRef{ 4, 3 }, CellRef{ 9, 11 } })
        marks.locked.insert(cell);
    marks.excluded = { 2, 5, 11 };
    const PlacementGrid before = m_job->placementGrid;
    std::vector<CellRef> all;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            all.push_back({ c, r });
    m_random.setState(5);
    // replaceCells only returns the changes. The test applies them itself, first to the use counts
    // and then to the grid, as an edit would.
    const std::vector<CellChange> changes = replaceCells(*m_job, kPictures, marks, all, m_random);
    ASSERT_FALSE(changes.empty());
    m_job->workingSignatures = signaturesAfter(m_job->workingSignatures, changes);
    for (const CellChange& change : changes) {
        EXPECT_EQ(marks.locked.count(change.cell), 0u);
        // Each change's before must equal the grid snapshot taken before the edit, and no locked
        // cell may appear among the changes.
        EXPECT_EQ(change.before, before.at(change.cell.col, change.cell.row));
        m_job->placementGrid.at(change.cell.col, change.cell.row) = change.after;
    }
    std::map<int, int> counted;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const int picture = m_job->placementGrid.at(c, r).imageIndex;
            ++counted[picture];
            // Only unlocked cells must avoid excluded pictures, because a locked cell keeps
            // whatever it showed.
            if (!marks.locked.count({ c, r })) {
                EXPECT_EQ(marks.excluded.count(picture), 0u) << c << "," << r;
            }
            // Checking only the left, upper and upper-left neighbours covers every adjacent pair
            // once. Each pair is seen from its later cell in row order, while the right and lower
            // sides are checked when the loop visits that neighbour.
            for (const auto& [dc, dr] : std::vector<std::pair<int, int>>{ { -1, 0 }, { 0, -1 }, { -1, -1 } })
                if (c + dc >= 0 && r + dr >= 0) {
                    EXPECT_NE(m_job->placementGrid.at(c + dc, r + dr).imageIndex, picture) << c << "," << r;
                }
            // the offsets still say how far the picture lies from the cell's colour
            const CellPlacement& p = m_job->placementGrid.at(c, r);
            const CellSignature sig = signatureAt(m_job->workingSignatures, size_t(picture));
            const CellPlacement& old = before.at(c, r);
            const CellSignature oldSig = signatureAt(m_job->signatureStream, size_t(old.imageIndex));
            // A signature's red minus the cell's offset is the colour the cell shows. It must
            // equal the old picture's red minus the old offset, so a re-placed cell keeps its
            // colour; unchanged cells pass trivially.
            EXPECT_EQ(sig.red - p.redOffset, oldSig.red - old.redOffset);
        }
    }
    // The working use counts must match a fresh count over the grid, and no picture may have more
    // than the limit of 5.
    for (int i = 0; i < kPictures; ++i) {
        EXPECT_EQ(signatureAt(m_job->workingSignatures, size_t(i)).useCount, counted[i]) << i;
        EXPECT_LE(counted[i], 5);
    }
}

// Re-placing with all cells planned together: the unlocked cells share out
// the copies the locked ones leave, for a total within the share-out's bound
// of the exact least, and no picture goes past the limit. The limit leaves
// no copy to spare, so a locked cell not counted would show.
TEST_F(CellEditTest, ReplacingTogetherSharesOutWhatTheLockedCellsLeave)
{
    MosaicSettings& s = m_job->settings;
    s.noClose = false;
    s.randomLevel = 1;
    // 120 / 30 = 4 copies per picture, and 4 * 30 is exactly the 120 cells. Every copy is needed,
    // so a locked cell left out of the count would push some picture over.
    s.maxRepeat = kRows * kCols / kPictures;
    m_job->placementOrder = PlacementOrder::Together;
    test::placeSeeded(*m_job, m_random, kPictures);
    CellMarks marks;
    std::vector<CellRef> all, open;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            all.push_back({ c, r });
            // Locks cells where (c + 2r) is divisible by 7, such as (0, 0), (7, 0), (5, 1) and (3,
            // 2). This spreads the locks over the grid.
            if ((c + 2 * r) % 7 == 0)
                marks.locked.insert({ c, r });
            else
                open.push_back({ c, r });
        }
    // left[i] is how many copies of picture i the open cells may still hold once the locked cells'
    // copies are taken away.
    std::vector<int64_t> left(size_t(kPictures), s.maxRepeat);
    for (const CellRef& cell : marks.locked)
        --left[size_t(m_job->placementGrid.at(cell.col, cell.row).imageIndex)];
    // the same cells in row order first: planning together must do better
    auto totalAfter = [&](const std::vector<CellChange>& changes) {
        PlacementGrid grid = m_job->placementGrid;
        for (const CellChange& change : changes)
            grid.at(change.cell.col, change.cell.row) = change.after;
        int64_t sum = 0;
        std::vector<int64_t> uses(size_t(kPictures), 0);
        for (const CellRef& cell : open) {
            const int picture = grid.at(cell.col, cell.row).imageIndex;
            sum += matchDistance(*m_job, cell, picture);
            ++uses[size_t(picture)];
        }
        for (int i = 0; i < kPictures; ++i)
            EXPECT_LE(uses[size_t(i)], left[size_t(i)]) << "picture " << i;
        return sum;
    };
    // Neither run is applied to the job, so both start from the same grid. The Rows run advances
    // m_random, so the Together run draws from a later state.
    m_job->placementOrder = PlacementOrder::Rows;
    const int64_t byRows = totalAfter(replaceCells(*m_job, kPictures, marks, all, m_random));
    m_job->placementOrder = PlacementOrder::Together;
    const std::vector<CellChange> changes = replaceCells(*m_job, kPictures, marks, all, m_random);
    for (const CellChange& change : changes)
        EXPECT_EQ(marks.locked.count(change.cell), 0u);
    const int64_t together = totalAfter(changes);

    // The exact problem offers every picture to every open cell at its match distance times
    // kPlanCostSteps, with the remaining copies as upper bounds. Its cost is in the same scaled
    // units as together * kPlanCostSteps.
    TransportProblem exact;
    exact.pictures = kPictures;
    exact.upper = left;
    exact.fallbackCost = int64_t(1) << 40;
    for (const CellRef& cell : open) {
        for (int i = 0; i < kPictures; ++i)
            exact.offer(int32_t(i), int64_t(matchDistance(*m_job, cell, i)) * kPlanCostSteps);
        exact.addCell();
    }
    const int64_t least = test::exactTransport(exact).cost;
    EXPECT_GE(together * kPlanCostSteps, least);
    // The planned total may exceed the exact least by at most kPlanEpsilon per open cell. It must
    // also be strictly better than placing row by row.
    EXPECT_LE(together * kPlanCostSteps - least, int64_t(open.size()) * kPlanEpsilon);
    EXPECT_LT(together, byRows);
}

// With copies kept apart every edit that chooses keeps them so: the
// candidates, Re-place in both orders and Exclude; Choose Picture is told
// how many of its cells come too close.
TEST_F(CellEditTest, EditsKeepCopiesApart)
{
    // With a distance of 2, any two distinct cells within 2 rows and 2 columns of each other, a 5
    // x 5 square, must not show the same picture.
    constexpr int kApart = 2;
    MosaicSettings& s = m_job->settings;
    s.limitRepeat = false;
    s.randomLevel = 3;
    m_job->minCopyDistance = kApart;
    test::placeSeeded(*m_job, m_random, kPictures);
    // Counts ordered pairs inside the clamped square, so one pair of close copies adds 2 to the
    // total. The test only requires the count to be zero.
    auto closeCopies = [&](const PlacementGrid& grid) {
        int close = 0;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                for (int y = std::max(0, r - kApart); y <= std::min(kRows - 1, r + kApart); ++y)
                    for (int x = std::max(0, c - kApart); x <= std::min(kCols - 1, c + kApart); ++x)
                        close += (x != c || y != r) && grid.at(x, y).imageIndex == grid.at(c, r).imageIndex;
        return close;
    };
    // The seeded placement with minCopyDistance set must already keep copies apart, or the edit
    // checks below would mean nothing.
    ASSERT_EQ(closeCopies(m_job->placementGrid), 0);
    // Returns a changed copy of the grid, so every edit below is checked against the same unedited
    // job.
    auto applied = [&](const std::vector<CellChange>& changes) {
        PlacementGrid grid = m_job->placementGrid;
        for (const CellChange& change : changes)
            grid.at(change.cell.col, change.cell.row) = change.after;
        return grid;
    };

    const CellRef cell{ 4, 5 };
    const std::vector<int> candidates = cellCandidates(*m_job, kPictures, {}, cell);
    ASSERT_FALSE(candidates.empty());
    for (int picture : candidates)
        EXPECT_EQ(cellsWithCloseCopies(*m_job, { cell }, picture), 0u) << picture;

    std::vector<CellRef> all;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            all.push_back({ c, r });
    CellMarks marks;
    marks.locked = { { 0, 0 }, { 5, 5 } };
    // Both orders re-place every cell except (0, 0) and (5, 5) and must leave no close copies.
    for (const PlacementOrder order : { PlacementOrder::Rows, PlacementOrder::Together }) {
        m_job->placementOrder = order;
        const PlacementGrid grid = applied(replaceCells(*m_job, kPictures, marks, all, m_random));
        EXPECT_EQ(closeCopies(grid), 0) << "together " << (order == PlacementOrder::Together);
    }
    // Excludes the picture at (3, 3) and re-places only the cells that show it, as the Exclude
    // edit would.
    CellMarks excluding;
    excluding.excluded = { m_job->placementGrid.at(3, 3).imageIndex };
    std::vector<CellRef> showing;
    for (const CellRef& c : all)
        if (excluding.excluded.count(m_job->placementGrid.at(c.col, c.row).imageIndex))
            showing.push_back(c);
    const PlacementGrid excluded = applied(replaceCells(*m_job, kPictures, excluding, showing, m_random));
    EXPECT_EQ(closeCopies(excluded), 0);

    // the picture two cells off; a picture no cell shows yet, chosen for
    // cells far apart and for two that would be each other's copy
    const int near = m_job->placementGrid.at(cell.col + kApart, cell.row).imageIndex;
    EXPECT_EQ(cellsWithCloseCopies(*m_job, { cell }, near), 1u);
    EXPECT_EQ(cellsWithCloseCopies(*m_job, { { 0, 11 }, { 9, 0 } }, kPictures), 0u);
    // (0, 11) and (1, 10) are diagonal neighbours and would be each other's copy. The test expects
    // 2 even though (1, 10) is named twice.
    EXPECT_EQ(cellsWithCloseCopies(*m_job, { { 0, 11 }, { 1, 10 }, { 9, 0 }, { 1, 10 } }, kPictures), 2u);
    // A distance of 0 turns the check off, so the same choice of near counts no close cells.
    m_job->minCopyDistance = 0;
    EXPECT_EQ(cellsWithCloseCopies(*m_job, { cell }, near), 0u);
}

TEST_F(CellEditTest, UndoAndRedoGiveBackTheBytesOfRecordsPixelsAndMarks)
{
    m_job->settings.allowHFlip = true;
    placeAndRender();
    const std::vector<uint8_t> gridBefore = gridBytes();
    const std::vector<uint8_t> pixelsBefore = bytesOf(m_job->mosaicImage);
    const std::vector<uint8_t> signaturesBefore = m_job->workingSignatures;

    CellMarks marks;
    marks.locked.insert({ 1, 1 });
    std::vector<CellRef> cells{ { 2, 2 }, { 3, 2 }, { 1, 1 }, { 7, 9 } };
    // (1, 1) is locked, so at most three of the four cells can change. The test needs at least
    // two.
    std::vector<CellChange> changes = replaceCells(*m_job, kPictures, marks, cells, m_random);
    // a picture that has gone leaves its cell as it was, named in the report
    ASSERT_GE(changes.size(), 2u);
    std::vector<std::string> paths = m_paths;
    // Points the first change's picture at a file that was never written, so loading it fails
    // during the redraw.
    paths[size_t(changes[0].after.imageIndex)] = (m_dir / "gone.bmp").string();
    RedrawnCells redrawn = redrawCells(*m_job, m_random, paths, changes);
    ASSERT_EQ(redrawn.failures.size(), 1u);
    EXPECT_NE(redrawn.failures[0].find("gone.bmp"), std::string::npos);
    // The redraw reports one failure that names the missing file. It drops the first change and
    // every other change to the same picture, so those cells keep their old pixels.
    EXPECT_EQ(redrawn.changes.size(), changes.size() - 1 - std::count_if(changes.begin() + 1, changes.end(), [&](const CellChange& c) {
                                                             return c.after.imageIndex == changes[0].after.imageIndex;
                                                         }));

    // The step is built by hand. pixelsBefore is copied from the mosaic before the step is
    // applied, and marksAfter adds an exclusion of picture 4, so undo and redo must also carry
    // marks.
    EditStep step;
    step.name = "Re-place Unlocked Cells";
    step.cells = redrawn.changes;
    step.pixelsAfter = redrawn.pixels;
    for (const CellChange& change : redrawn.changes)
        step.pixelsBefore.push_back(copyCellPixels(*m_job, change.cell));
    step.marksBefore = marks;
    step.marksAfter = marks;
    step.marksAfter.excluded.insert(4);
    step.signaturesBefore = m_job->workingSignatures;
    step.signaturesAfter = signaturesAfter(m_job->workingSignatures, redrawn.changes);
    // The step is applied to the job and marks first, then pushed into the history, so the
    // history's undo is what restores the before side.
    applyEditStep(*m_job, marks, step, true);
    const std::vector<uint8_t> gridAfter = gridBytes();
    const std::vector<uint8_t> pixelsAfter = bytesOf(m_job->mosaicImage);
    ASSERT_NE(gridAfter, gridBefore);
    ASSERT_NE(pixelsAfter, pixelsBefore);

    EditHistory history;
    history.push(std::move(step));
    // One undo restores the grid, pixels, use counts and marks. A second undo fails because the
    // history holds only this step.
    ASSERT_TRUE(history.undo(*m_job, marks));
    EXPECT_EQ(gridBytes(), gridBefore);
    EXPECT_EQ(bytesOf(m_job->mosaicImage), pixelsBefore);
    EXPECT_EQ(m_job->workingSignatures, signaturesBefore);
    EXPECT_EQ(marks.excluded.count(4), 0u);
    EXPECT_FALSE(history.undo(*m_job, marks));
    ASSERT_TRUE(history.redo(*m_job, marks));
    EXPECT_EQ(gridBytes(), gridAfter);
    EXPECT_EQ(bytesOf(m_job->mosaicImage), pixelsAfter);
    EXPECT_EQ(marks.excluded.count(4), 1u);
    // After a redo, nothing is left to redo.
    EXPECT_FALSE(history.canRedo());

    // past its budget the history forgets the oldest steps, never the last
    EditHistory small(1);
    for (int k = 0; k < 3; ++k) {
        EditStep marksOnly;
        marksOnly.name = "Lock";
        small.push(std::move(marksOnly));
    }
    EXPECT_TRUE(small.undo(*m_job, marks));
    EXPECT_FALSE(small.undo(*m_job, marks));
}

// The edit rules written plainly over a distance d(picture, cell, colour):
// every allowed picture scored, the eight smallest by distance then index,
// the three rounds of relaxing, the use-all pass for the pictures no other
// cell shows.
template <class Distance>
std::vector<int> plainCandidates(const MosaicJob& job, int n, const CellMarks& marks, CellRef cell, Distance d)
{
    const MosaicSettings& s = job.settings;
    const std::optional<CellColour> colour = cellColour(job, cell);
    if (!colour)
        return {};
    // The cell's own picture is read so its use can be left out of the repeat count below.
    const int current = job.placementGrid.at(cell.col, cell.row).imageIndex;
    std::vector<std::pair<double, int>> scored;
    for (int i = 0; i < n; ++i) {
        bool allowed = !marks.excluded.count(i);
        for (const auto& [dc, dr] : { std::pair{ -1, 0 }, { 0, -1 }, { -1, -1 }, { 1, 0 }, { 0, 1 }, { 1, 1 } }) {
            const int c = cell.col + dc, r = cell.row + dr;
            // The no-close check skips neighbours outside the grid. It uses the same six offsets
            // as the engine, without the upper-right and lower-left.
            if (s.noClose && c >= 0 && r >= 0 && c < s.cols && r < s.rows &&
                job.placementGrid.at(c, r).imageIndex == i)
                allowed = false;
        }
        // Subtracting the cell's own use means keeping its picture adds no copy. For example, with
        // maxRepeat 2 and the current picture used twice, uses is 1 and 1 + 1 > 2 fails, so the
        // picture stays allowed.
        const int64_t uses = signatureAt(job.workingSignatures, size_t(i)).useCount - (i == current ? 1 : 0);
        if (allowed && !(s.limitRepeat && uses + 1 > s.maxRepeat))
            scored.emplace_back(d(i, cell, *colour), i);
    }
    // Sorting the (distance, index) pairs breaks ties in distance by the lower picture index.
    std::sort(scored.begin(), scored.end());
    std::vector<int> out;
    for (size_t k = 0; k < std::min<size_t>(8, scored.size()); ++k)
        out.push_back(scored[k].second);
    return out;
}

template <class Distance>
std::vector<CellChange> plainReplace(const MosaicJob& job, int n, const CellMarks& marks, std::vector<CellRef> cells,
                                     Random& random, Distance d)
{
    const MosaicSettings& s = job.settings;
    // Sorting and then removing duplicates makes a cell named twice count once, and puts the cells
    // in CellRef order.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    std::map<CellRef, CellPlacement> after;  // the cells still to place, or placed by this edit
    std::map<CellRef, CellColour> colour;
    std::set<CellRef> pending;
    std::vector<int64_t> uses;
    for (int i = 0; i < n; ++i)
        uses.push_back(signatureAt(job.workingSignatures, size_t(i)).useCount);
    // Locked cells and cells without a colour are never placed. Each remaining cell gives back the
    // use of the picture it showed, so that picture can be chosen again within the limit.
    for (const CellRef& cell : cells)
        if (!marks.locked.count(cell) && cellColour(job, cell)) {
            after[cell] = job.placementGrid.at(cell.col, cell.row);
            colour[cell] = *cellColour(job, cell);
            pending.insert(cell);
            if (after[cell].imageIndex >= 0 && after[cell].imageIndex < n)
                --uses[size_t(after[cell].imageIndex)];
        }
    // shows gives what a cell displays during the edit: its new record if this edit holds it,
    // otherwise the job's grid.
    auto shows = [&](int c, int r) {
        const auto at = after.find({ c, r });
        return at == after.end() ? job.placementGrid.at(c, r).imageIndex : at->second.imageIndex;
    };
    auto place = [&](CellRef cell, int i) {
        after[cell] = placementFor(job, cell, colour[cell], i);
        pending.erase(cell);
        ++uses[size_t(i)];
    };
    // The use-all pass works out which pictures are shown only by cells not pending, once, before
    // placing anything. Each of the other pictures that is not excluded goes to the pending cell
    // nearest to it. A strict less-than keeps the first cell in CellRef order when distances tie.
    // This pass does not apply the repeat or no-close rules.
    if (s.useAll) {
        std::set<int> elsewhere;
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.cols; ++c)
                if (!pending.count({ c, r }))
                    elsewhere.insert(shows(c, r));
        for (int i = 0; i < n; ++i) {
            if (elsewhere.count(i) || marks.excluded.count(i))
                continue;
            double best = 1e30;
            std::optional<CellRef> bestCell;
            for (const CellRef& cell : pending)
                if (const double di = d(i, cell, colour[cell]); di < best) {
                    best = di;
                    bestCell = cell;
                }
            if (bestCell)
                place(*bestCell, i);
        }
    }
    // Cells are taken in CellRef order because colour is a map. Cells already placed by the
    // use-all pass are skipped.
    for (const auto& [cell, unused] : colour) {
        if (!pending.count(cell))
            continue;
        std::vector<std::pair<double, int>> scored;
        // Round 0 applies every rule, round 1 drops the repeat limit, and round 2 also drops
        // no-close. Exclusions hold in every round. The loop stops at the first round that allows
        // any picture.
        for (int round = 0; round < 3 && scored.empty(); ++round)
            for (int i = 0; i < n; ++i) {
                bool allowed = !marks.excluded.count(i) && !(round == 0 && s.limitRepeat && uses[size_t(i)] + 1 > s.maxRepeat);
                for (const auto& [dc, dr] : { std::pair{ -1, 0 }, { 0, -1 }, { -1, -1 }, { 1, 0 }, { 0, 1 }, { 1, 1 } }) {
                    const int c = cell.col + dc, r = cell.row + dr;
                    // A pending neighbour has no picture yet in this edit, so it cannot block a
                    // choice.
                    if (round < 2 && s.noClose && c >= 0 && r >= 0 && c < s.cols && r < s.rows &&
                        !pending.count({ c, r }) && shows(c, r) == i)
                        allowed = false;
                }
                if (allowed)
                    scored.emplace_back(d(i, cell, colour[cell]), i);
            }
        // When even round 2 allows nothing, because every picture is excluded, the cell stays as
        // it was and produces no change.
        if (scored.empty()) {
            pending.erase(cell);
            continue;
        }
        std::sort(scored.begin(), scored.end());
        const int filled = int(std::min<size_t>(8, scored.size()));
        // The draw's bound is the smaller of randomLevel - 1 and the number of scored pictures
        // kept, at most 8. For example, level 4 with 8 kept gives a bound of 3. The drawn value is
        // an index into the sorted list, and level 1 gives a bound of 0.
        place(cell, scored[size_t(random.next(std::min(std::max(s.randomLevel - 1, 0), filled)))].second);
    }
    // Only cells whose new record differs from the grid become changes, in CellRef order.
    std::vector<CellChange> changes;
    for (const auto& [cell, record] : after)
        if (!(record == job.placementGrid.at(cell.col, cell.row)))
            changes.push_back({ cell, job.placementGrid.at(cell.col, cell.row), record });
    return changes;
}

// The four-iterator std::equal also compares lengths, so the two lists must match in size, order
// and every field.
bool sameChanges(const std::vector<CellChange>& a, const std::vector<CellChange>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CellChange& x, const CellChange& y) {
        return x.cell == y.cell && x.before == y.before && x.after == y.after;
    });
}

// Random small jobs placed by mean colour or by detail, few colours and
// shapes so that equal distances decide many choices; each edited with
// random locks, exclusions and cells.
TEST(CellEditRules, EditsFollowThePlainRulesOnTheDistanceOfThePlacement)
{
    // A fixed seed makes all 60 trials repeat run after run. Odd trials place by detail and even
    // ones by mean colour.
    std::mt19937 rng(4711);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 60; ++trial) {
        const bool byDetail = trial % 2 == 1;
        const int rows = pick(1, 9), cols = pick(1, 9), n = pick(10, 40), grid = pick(2, 4);
        test::ColourList palette, cells, signatures;
        // Only five palette colours are shared by cells, signatures and detail pixels, so many
        // distances are equal and ties decide many choices.
        for (int k = 0; k < 5; ++k)
            palette.push_back({ uint8_t(pick(0, 255)), uint8_t(pick(0, 255)), uint8_t(pick(0, 255)) });
        for (int k = 0; k < rows * cols; ++k)
            cells.push_back(palette[size_t(pick(0, 4))]);
        for (int i = 0; i < n; ++i)
            signatures.push_back(palette[size_t(pick(0, 4))]);
        auto job = test::makePlacementJob(rows, cols, cells, signatures);
        MosaicSettings& s = job->settings;
        s.randomLevel = pick(1, 8);
        s.useAll = pick(0, 2) == 0;
        s.limitRepeat = pick(0, 1) == 0;
        s.maxRepeat = pick(1, 3);
        s.noClose = pick(0, 3) != 0;
        if (byDetail) {
            // Three 4 x 4 shapes serve as the detail of all n pictures. The source raster has 4 x
            // 4 pixels per cell.
            std::vector<TDIB> shapes(3);
            for (TDIB& shape : shapes) {
                test::ColourList px;
                for (int k = 0; k < 16; ++k)
                    px.push_back(palette[size_t(pick(0, 4))]);
                test::fillRaster(shape, 4, 4, px);
            }
            test::ColourList source;
            for (int k = 0; k < cols * 4 * rows * 4; ++k)
                source.push_back(palette[size_t(pick(0, 4))]);
            test::fillRaster(job->sourcePicture.Bitmap().Dib(), cols * 4, rows * 4, source);
            job->detailGrid = grid;
            job->detailSignatures.grid = grid;
            for (int i = 0; i < n; ++i)
                appendDetailSignature(job->detailSignatures, shapes[size_t(pick(0, 2))], 16, 16, true);
        }
        Random random;
        test::placeSeeded(*job, random, n, uint32_t(trial));
        const uint32_t placedState = random.state();
        // Detail cells are kept only when the placement was by detail; otherwise the grid stays 0.
        ASSERT_EQ(job->placedDetail.cells.grid, byDetail ? grid : 0);

        const MosaicJob& placed = *job;
        // The distance the plain rules use: the detail distance to the cell's index row * cols +
        // col when placing by detail, otherwise the colour distance between the cell's colour and
        // the picture's signature.
        auto distance = [&](int i, CellRef cell, const CellColour& colour) {
            if (byDetail)
                return double(detailDistance(placed.detailSignatures, size_t(i), placed.placedDetail.cells,
                                             size_t(cell.row * cols + cell.col)));
            const CellSignature sig = signatureAt(placed.workingSignatures, size_t(i));
            return double(colourDistance(colour.red, colour.green, colour.blue, sig.red, sig.green, sig.blue));
        };
        SCOPED_TRACE(testing::Message() << "trial " << trial << (byDetail ? " detail " : " mean ") << cols << " x "
                                        << rows << " n " << n << " level " << s.randomLevel << " useAll " << s.useAll
                                        << " limit " << s.limitRepeat << "/" << s.maxRepeat << " noClose "
                                        << s.noClose);
        std::vector<CellRef> all;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                all.push_back({ c, r });
        // Re-placing every cell, unmarked, from the placement's own seed must reproduce the
        // placement exactly, with no changes and the same number of draws. This is checked only
        // without use-all, whose extra pass would change the choices.
        if (byDetail && !s.useAll) {
            // every cell placed again from the placement's draws is the placement
            random.setState(uint32_t(trial));
            EXPECT_TRUE(replaceCells(*job, n, {}, all, random).empty());
            EXPECT_EQ(random.state(), placedState);
        }
        for (int edit = 0; edit < 4; ++edit) {
            CellMarks marks;
            std::vector<CellRef> targets;
            for (const CellRef& cell : all) {
                if (pick(0, 4) == 0)
                    marks.locked.insert(cell);
                if (edit == 0 || pick(0, 2) == 0)
                    targets.push_back(cell);
            }
            // Edit 3 may draw up to n exclusions, repeats allowed, so some edits exclude most or
            // all pictures and reach the later relaxing rounds or leave cells unchanged.
            for (int k = pick(0, edit == 3 ? n : 3); k > 0; --k)
                marks.excluded.insert(pick(0, n - 1));
            // Both Randoms start from one seed. Equal final states show that the engine and the
            // plain rules made the same number of draws.
            const uint32_t seed = uint32_t(rng());
            Random a, b;
            a.setState(seed);
            b.setState(seed);
            ASSERT_TRUE(sameChanges(replaceCells(*job, n, marks, targets, a),
                                    plainReplace(*job, n, marks, targets, b, distance)))
                << "edit " << edit;
            EXPECT_EQ(a.state(), b.state());
            const CellRef cell = all[size_t(pick(0, rows * cols - 1))];
            EXPECT_EQ(cellCandidates(*job, n, marks, cell), plainCandidates(*job, n, marks, cell, distance));
        }
    }
}

// Pictures of one mean grey: flat ones (even) and ones dark on the left
// (odd), whose mean lies a little off the cells'. By mean colour the flat
// ones are nearest; by detail, for cells dark on the left, the others.
TEST(CellEditRules, EditsOfADetailMatchedMosaicRankByDetail)
{
    constexpr int kN = 12;
    auto picture = [](bool halves) {
        test::ColourList px;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // Half pictures are 46 on the left and 226 on the right, a mean of (46 + 226) / 2
                // = 136. This lies 6 off the cells' 130, the same as the odd signatures of 136.
                const uint8_t v = !halves ? 130 : (x < 2 ? 46 : 226);
                px.push_back({ v, v, v });
            }
        TDIB p;
        test::fillRaster(p, 4, 4, px);
        return p;
    };
    auto signatures = [](uint8_t odd) {
        test::ColourList out;
        for (int i = 0; i < kN; ++i)
            out.push_back(i % 2 ? test::Colour{ odd, odd, odd } : test::Colour{ 130, 130, 130 });
        return out;
    };
    // A 2 x 3 grid of cells, all of mean colour 130. Even pictures have signature 130 and odd ones
    // 136.
    auto job = test::makePlacementJob(2, 3, test::ColourList(6, { 130, 130, 130 }), signatures(136));
    test::ColourList source;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            // Each cell covers 4 source columns, and x % 4 < 2 makes its left half 40 and its
            // right half 220, so every cell is dark on the left.
            const uint8_t v = x % 4 < 2 ? 40 : 220;
            source.push_back({ v, v, v });
        }
    test::fillRaster(job->sourcePicture.Bitmap().Dib(), 12, 8, source);
    job->detailGrid = 2;
    job->detailSignatures.grid = 2;
    for (int i = 0; i < kN; ++i)
        appendDetailSignature(job->detailSignatures, picture(i % 2 == 1), 40, 40, true);
    MosaicSettings& s = job->settings;
    s.randomLevel = 1;
    s.noClose = true;
    s.limitRepeat = true;
    s.maxRepeat = 2;
    Random random;
    test::placeSeeded(*job, random, kN);
    // The placement by detail must have put a half picture, index 1, at the first cell.
    ASSERT_EQ(job->placementGrid.at(0, 0).imageIndex, 1);

    auto meanDistance = [&](const MosaicJob& j, CellRef cell, int i) {
        const CellColour c = *cellColour(j, cell);
        const CellSignature sig = signatureAt(j.workingSignatures, size_t(i));
        return colourDistance(c.red, c.green, c.blue, sig.red, sig.green, sig.blue);
    };
    const CellRef cell{ 1, 1 };
    // Cell (1, 1) has detail index 1 * 3 + 1 = 4, the index passed to detailDistance below.
    const std::vector<int> byDetail = cellCandidates(*job, kN, {}, cell);
    ASSERT_EQ(byDetail.size(), 8u);
    for (size_t k = 1; k < byDetail.size(); ++k)
        EXPECT_LE(detailDistance(job->detailSignatures, size_t(byDetail[k - 1]), job->placedDetail.cells, 4),
                  detailDistance(job->detailSignatures, size_t(byDetail[k]), job->placedDetail.cells, 4));
    // the nearest in detail are the farthest in mean colour
    EXPECT_EQ(byDetail.front() % 2, 1);
    EXPECT_EQ(byDetail.back() % 2, 0);
    EXPECT_GT(meanDistance(*job, cell, byDetail.front()), meanDistance(*job, cell, byDetail.back()));
    const int shown = job->placementGrid.at(1, 1).imageIndex;
    const auto at = std::find(byDetail.begin(), byDetail.end(), shown);
    ASSERT_NE(at, byDetail.end());
    // nextCandidate gives the candidate after the shown picture in the ranking, wrapping from the
    // last back to the first.
    EXPECT_EQ(nextCandidate(*job, kN, {}, cell), byDetail[size_t(at - byDetail.begin() + 1) % byDetail.size()]);

    // a re-place at level 1 takes the nearest in detail, shifted to the same colour
    CellMarks marks;
    // Excluding the shown picture forces a change at level 1, where the nearest allowed candidate
    // is taken.
    marks.excluded.insert(shown);
    const std::vector<CellChange> changes = replaceCells(*job, kN, marks, { cell }, random);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].after.imageIndex, cellCandidates(*job, kN, marks, cell).front());
    EXPECT_EQ(changes[0].after.imageIndex % 2, 1);
    EXPECT_EQ(changes[0].after.redOffset, changes[0].before.redOffset);

    // A project loaded into the job brings no detail colours, and drops those
    // of the job's last placement: its edits rank by mean colour.
    // (a grid the wizard allows: a project of any other is refused)
    auto saved = test::makePlacementJob(16, 16, test::ColourList(256, { 130, 130, 130 }), {});
    ImageList savedList(saved->signatureStream);
    for (const test::Colour& c : signatures(133))
        savedList.append("/pictures/p.bmp", CellSignature{ c[0], c[1], c[2], 0, 0 });
    saved->settings = s;
    saved->settings.rows = saved->settings.cols = 16;
    saved->settings.limitRepeat = false;  // 12 pictures twice cannot fill 256 cells
    saved->settings.cellWidth = saved->settings.cellHeight = 24;
    saved->settings.mosaicWidth = 16 * 24;
    saved->settings.mosaicHeight = 16 * 24;
    test::placeSeeded(*saved, random, kN);
    ImageList list(job->signatureStream);
    // nor its order or copy distance: the loaded job is edited by the described rules
    job->placementOrder = PlacementOrder::Together;
    job->minCopyDistance = 3;
    // The test expects the commit to drop detail cells, set the order back to Rows and the copy
    // distance to 0, whatever the job had before.
    commitProject(parseProject(buildProjectImage(*saved, savedList)), *job, list);
    EXPECT_EQ(job->placedDetail.cells.grid, 0);
    EXPECT_TRUE(job->placementOrder == PlacementOrder::Rows);
    EXPECT_EQ(job->minCopyDistance, 0);
    const std::vector<int> byMean = cellCandidates(*job, kN, {}, cell);
    ASSERT_FALSE(byMean.empty());
    // Ranking by mean colour, a flat picture at 130 is nearest to the 130 cells, ahead of the odd
    // ones.
    EXPECT_EQ(byMean.front() % 2, 0);
    for (size_t k = 1; k < byMean.size(); ++k)
        EXPECT_LE(meanDistance(*job, cell, byMean[k - 1]), meanDistance(*job, cell, byMean[k]));

    // and a placement by mean colour keeps none (over the loaded grid's colours)
    job->cellColourRaster = saved->cellColourRaster;
    job->detailGrid = 0;
    test::placeSeeded(*job, random, kN);
    EXPECT_EQ(job->placedDetail.cells.grid, 0);
    EXPECT_TRUE(job->placedDetail.pictureColours.empty());
}

TEST(CellAt, PointsMapToCellsInsideTheGridOnly)
{
    MosaicSettings s;
    s.rows = 3;
    s.cols = 4;
    s.cellWidth = 10;
    s.cellHeight = 5;
    // 4 columns of 10 pixels and 3 rows of 5 pixels span 40 x 15 pixels. A point maps to (x / 10,
    // y / 5): (39, 14) is the last pixel, in (3, 2), and (10, 4) starts column 1.
    EXPECT_EQ(cellAt(s, 0, 0), (CellRef{ 0, 0 }));
    EXPECT_EQ(cellAt(s, 39, 14), (CellRef{ 3, 2 }));
    EXPECT_EQ(cellAt(s, 10, 4), (CellRef{ 1, 0 }));
    // x = 40 and y = 15 are one past the grid, and -1 is before it, so none of them give a cell.
    EXPECT_FALSE(cellAt(s, 40, 0));
    EXPECT_FALSE(cellAt(s, 0, 15));
    EXPECT_FALSE(cellAt(s, -1, 0));
}

TEST(ProjectMarks, KeptAfterTheTableAndIgnoredWhenDamaged)
{
    auto job = std::make_unique<MosaicJob>();
    ImageList list(job->signatureStream);
    for (int i = 0; i < 3; ++i)
        list.append("/pictures/p" + std::to_string(i) + ".bmp", CellSignature{});
    job->settings = wizardDefaultSettings();
    job->settings.rows = 16;
    job->settings.cols = 20;
    job->settings.cellWidth = job->settings.cellHeight = 24;
    job->settings.mosaicWidth = 20 * 24;
    job->settings.mosaicHeight = 16 * 24;
    job->workingSignatures = job->signatureStream;

    const std::vector<uint8_t> plain = buildProjectImage(*job, list);
    // Passing empty marks must give the same bytes as passing none, and a plain project must parse
    // with no marks.
    EXPECT_EQ(buildProjectImage(*job, list, CellMarks{}), plain);
    EXPECT_TRUE(parseProject(plain).marks.empty());

    CellMarks marks;
    marks.locked = { { 19, 15 }, { 0, 3 } };
    marks.excluded = { 2 };
    // Marks are appended as a block after the plain bytes, which stay unchanged, and they parse
    // back equal to what was written.
    std::vector<uint8_t> marked = buildProjectImage(*job, list, marks);
    ASSERT_GT(marked.size(), plain.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), marked.begin()));
    EXPECT_EQ(parseProject(marked).marks, marks);

    // any damage to the block leaves the project as if it had none
    auto damaged = [&](auto change) {
        std::vector<uint8_t> bytes = marked;
        change(bytes);
        const ProjectContents contents = parseProject(bytes);
        EXPECT_TRUE(contents.marks.empty());
        EXPECT_EQ(contents.paths, list.paths());
    };
    damaged([&](std::vector<uint8_t>& b) { b.back() ^= 1; });                 // checksum
    damaged([&](std::vector<uint8_t>& b) { b[plain.size() + 14] ^= 0x40; });  // a locked cell
    damaged([&](std::vector<uint8_t>& b) { b.pop_back(); });                  // cut short
    damaged([&](std::vector<uint8_t>& b) { b.push_back(0); });                // longer than it says
    damaged([&](std::vector<uint8_t>& b) { b[plain.size()] = 'X'; });         // tag
    // a block that checks out but names what the job does not have
    CellMarks outside;
    outside.locked = { { 20, 0 } };
    std::vector<uint8_t> bytes = plain;
    const std::vector<uint8_t> block = cellMarksBlock(outside);
    bytes.insert(bytes.end(), block.begin(), block.end());
    EXPECT_TRUE(parseProject(bytes).marks.empty());
    outside.locked.clear();
    outside.excluded = { 3 };
    bytes = plain;
    const std::vector<uint8_t> block2 = cellMarksBlock(outside);
    bytes.insert(bytes.end(), block2.begin(), block2.end());
    EXPECT_TRUE(parseProject(bytes).marks.empty());
}

}  // namespace
}  // namespace tsx
