// A placement planned away from the session (the wizard's preview) must be
// the one placeJob makes with the same seed, down to the last byte of the
// grid file, and is taken over only while the session's inputs are the ones
// it was planned from.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/placement_plan.h"
#include "document/wizard_defaults.h"
#include "raster_test_support.h"

namespace tsx {
namespace {

constexpr uint32_t kSeed = 4711;

void fillSession(Session& session, int rows, int cols)
{
    session.job.settings = wizardDefaultSettings();
    session.job.sourcePicture.Bitmap().Dib() = test::noise(90, 70, 9);
    for (int i = 0; i < 30; ++i)
        session.imageList.append("pic" + std::to_string(i) + ".bmp",
                                 CellSignature{ uint8_t(i * 8), uint8_t(240 - i * 7), uint8_t(i * 41 % 256), 0, 0 });
    ASSERT_EQ(setSize(session, rows, cols, 24, 24, SizeFor::Window), ApplyOutcome::Applied);
}

std::vector<uint8_t> gridBytes(const MosaicJob& job)
{
    std::vector<uint8_t> out(kPlacementGridBytes);
    job.placementGrid.writeTo(out.data());
    return out;
}

PlacementPlan planFor(const Session& session, const CreationOptions& options, uint32_t seed = kSeed)
{
    return planPlacement(std::make_shared<const PlacementInputs>(placementInputs(session, options, seed)));
}

TEST(PlacementPlan, AdoptedPlanLeavesTheSessionAsPlaceJobDoes)
{
    CreationOptions reading;
    reading.randomLevel = 3;
    reading.noClose = true;
    CreationOptions best;
    best.placementOrder = PlacementOrder::Together;
    best.minCopyDistance = 2;
    best.limitRepeat = true;
    best.maxRepeat = 40;
    for (const CreationOptions& options : { reading, best }) {
        // an earlier, larger job leaves records outside the new grid, which
        // the grid file keeps too
        Session adopted, placed;
        for (Session* s : { &adopted, &placed }) {
            fillSession(*s, 30, 34);
            placeJob(*s, {}, 99);
            ASSERT_EQ(setSize(*s, 12, 14, 24, 24, SizeFor::Window), ApplyOutcome::Applied);
        }
        PlacementPlan plan = planFor(adopted, options);
        ASSERT_TRUE(adoptPlan(adopted, plan, options, kSeed));
        placeJob(placed, options, kSeed);

        EXPECT_EQ(gridBytes(adopted.job), gridBytes(placed.job));
        EXPECT_EQ(adopted.job.workingSignatures, placed.job.workingSignatures);
        EXPECT_EQ(adopted.job.settings, placed.job.settings);
        EXPECT_EQ(adopted.random.state(), placed.random.state());  // the render's flips follow from it
        EXPECT_EQ(adopted.job.placementOrder, placed.job.placementOrder);
        EXPECT_EQ(adopted.job.minCopyDistance, placed.job.minCopyDistance);
        EXPECT_EQ(adopted.state, MosaicState::Placed);
    }
}

TEST(PlacementPlan, APlanOfOtherInputsIsNotTaken)
{
    Session session;
    fillSession(session, 12, 14);
    CreationOptions options;
    const std::vector<uint8_t> before = gridBytes(session.job);

    PlacementPlan otherSeed = planFor(session, options, kSeed + 1);
    EXPECT_FALSE(adoptPlan(session, otherSeed, options, kSeed));
    CreationOptions cut = options;
    cut.cutEdges = !options.cutEdges;
    PlacementPlan otherOptions = planFor(session, cut);
    EXPECT_FALSE(adoptPlan(session, otherOptions, options, kSeed));

    PlacementPlan stale = planFor(session, options);
    session.imageList.append("late.bmp", CellSignature{ 1, 2, 3, 0, 0 });
    EXPECT_FALSE(adoptPlan(session, stale, options, kSeed));
    session.imageList.remove(30);
    // the same size applied again builds new cell colours: a plan of the old
    // ones is not taken, even though they hold the same colours
    PlacementPlan oldColours = planFor(session, options);
    ASSERT_EQ(setSize(session, 12, 14, 24, 24, SizeFor::Window), ApplyOutcome::Applied);
    EXPECT_FALSE(adoptPlan(session, oldColours, options, kSeed));
    EXPECT_EQ(gridBytes(session.job), before);
    EXPECT_NE(session.state, MosaicState::Placed);
}

TEST(PlacementPlan, ALargeGridIsPlannedThroughItsMiddleWindow)
{
    Session session;
    fillSession(session, 200, 170);
    const PlacementInputs in = placementInputs(session, {}, kSeed);
    ASSERT_TRUE(in.window);
    EXPECT_EQ(in.rows(), kPlanWindowSide);
    EXPECT_EQ(in.cols(), kPlanWindowSide);
    EXPECT_EQ(in.firstRow, 20);
    EXPECT_EQ(in.firstCol, 5);
    // the window's cells are the grid's own
    for (int r : { 0, 77, kPlanWindowSide - 1 })
        for (int c : { 0, 91, kPlanWindowSide - 1 })
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(in.cellColours.ScanLine(r)[c * 3 + k],
                          session.job.cellColourRaster.ScanLine(r + in.firstRow)[(c + in.firstCol) * 3 + k]);

    CreationOptions options;
    PlacementPlan plan = planFor(session, options);
    EXPECT_EQ(plan.job->settings.rows, kPlanWindowSide);
    EXPECT_FALSE(adoptPlan(session, plan, options, kSeed));  // Finish places the whole grid

    int width = 0, height = 0;
    previewCellSize(plan.job->settings, 400, 330, width, height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    KeptCellPictures none;
    PreviewPictures pictures(none);
    const TDIB drawn = drawPlan(plan, pictures, width, height);
    EXPECT_EQ(drawn.Width(), kPlanWindowSide * 2);
    EXPECT_EQ(drawn.Height(), kPlanWindowSide * 2);
}

}  // namespace
}  // namespace tsx
