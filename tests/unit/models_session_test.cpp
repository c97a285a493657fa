// The session is the one road from a source and a size to a placed job: the
// window and the batch tool take it the same way and must get the same
// placement, and a new job must not inherit the old one's marks.
#include <gtest/gtest.h>

#include <vector>

#include "document/session.h"
#include "document/wizard_defaults.h"
#include "raster_test_support.h"

namespace tsx {
namespace {

constexpr uint32_t kSeed = 20261213;

void fillSession(Session& session)
{
    session.job.settings = wizardDefaultSettings();
    session.job.sourcePicture.Bitmap().Dib() = test::noise(90, 70, 5);
    for (int i = 0; i < 24; ++i)
        session.imageList.append("pic" + std::to_string(i) + ".bmp",
                                 CellSignature{ uint8_t(i * 10), uint8_t(250 - i * 9), uint8_t(i * 37 % 256), 0, 0 });
}

std::vector<uint8_t> gridBytes(const MosaicJob& job)
{
    std::vector<uint8_t> out(kPlacementGridBytes);
    job.placementGrid.writeTo(out.data());
    return out;
}

TEST(SessionRoad, EveryRoadToAPlacedJobPlacesTheSame)
{
    CreationOptions options;
    options.randomLevel = 3;

    Session window;
    fillSession(window);
    ASSERT_EQ(setSize(window, 20, 24, 30, 30, SizeFor::Window), ApplyOutcome::Applied);
    EXPECT_EQ(window.state, MosaicState::SizePreview);
    EXPECT_EQ(window.job.mosaicImage.Width(), 24 * 30);
    placeJob(window, options, kSeed);
    EXPECT_EQ(window.state, MosaicState::Placed);

    Session batch;
    fillSession(batch);
    ASSERT_EQ(setSize(batch, 20, 24, 30, 30, SizeFor::File), ApplyOutcome::Applied);
    EXPECT_TRUE(batch.job.mosaicImage.IsEmpty());  // streamed: no preview is made
    placeJob(batch, options, kSeed);

    // the size fields set without their cell colours: placement builds them
    // instead of failing half-way
    Session bare;
    fillSession(bare);
    recomputeSize(bare.job.settings, 20, 24, 30, 30);
    placeJob(bare, options, kSeed);

    EXPECT_EQ(gridBytes(batch.job), gridBytes(window.job));
    EXPECT_EQ(gridBytes(bare.job), gridBytes(window.job));
    EXPECT_EQ(batch.job.workingSignatures, window.job.workingSignatures);
}

TEST(SessionRoad, ANewJobStartsWithoutTheOldOnesMarks)
{
    Session session;
    fillSession(session);
    ASSERT_EQ(setSize(session, 16, 16, 24, 24, SizeFor::Window), ApplyOutcome::Applied);
    placeJob(session, {}, kSeed);
    const CellMarks marks{ { CellRef{ 2, 3 } }, { 5 } };
    session.marks = marks;
    session.state = MosaicState::Rendered;

    // a size the window refuses changes nothing of the job it has
    EXPECT_EQ(setSize(session, 640, 640, 800, 800, SizeFor::Window), ApplyOutcome::TooBig);
    EXPECT_EQ(session.marks, marks);
    EXPECT_EQ(session.state, MosaicState::Rendered);

    ASSERT_EQ(setSize(session, 16, 16, 24, 24, SizeFor::Window), ApplyOutcome::Applied);
    EXPECT_TRUE(session.marks.empty());
    EXPECT_EQ(session.state, MosaicState::SizePreview);

    session.marks = marks;
    placeJob(session, {}, kSeed);
    EXPECT_TRUE(session.marks.empty());
    EXPECT_EQ(session.state, MosaicState::Placed);
}

}  // namespace
}  // namespace tsx
