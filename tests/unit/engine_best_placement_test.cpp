#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "document/session.h"
#include "engine/detail.h"
#include "engine/fidelity.h"
#include "engine/placement_rules.h"
#include "engine/transport.h"
#include "engine_exact_transport.h"
#include "engine_literal_placement.h"
#include "engine_test_support.h"

namespace tsx {
namespace {

using test::ColourList;
using test::makePlacementJob;

// The least cost by trying every share-out: a cell takes a listed picture
// with a copy left, or falls back at the fallback cost.
int64_t bruteForceCost(const TransportProblem& p)
{
    const size_t cells = p.cells();
    std::vector<int64_t> left = p.upper;
    int64_t best = -1, sum = 0;
    std::function<void(size_t)> visit = [&](size_t k) {
        if (k == cells) {
            best = best < 0 ? sum : std::min(best, sum);
            return;
        }
        sum += p.fallbackCost;
        visit(k + 1);
        sum -= p.fallbackCost;
        for (size_t a = p.first[k]; a < p.first[k + 1]; ++a) {
            int64_t& l = left[size_t(p.picture[a])];
            if (l == 0)
                continue;
            --l;
            sum += p.cost[a];
            visit(k + 1);
            sum -= p.cost[a];
            ++l;
        }
    };
    visit(0);
    return best;
}

// With costs in steps of more than cells × 2 epsilon the bound leaves no
// room: the share-out must be the least. With coarser epsilon it must keep
// within the bound, from prices 0 or from any prices to start with. Either
// way no picture goes past its upper, the result's cost is what its pairs
// cost, and a picture with a copy to spare is priced 0.
TEST(Transport, FindsTheLeastCostShareOutAndRespectsEveryUpper)
{
    std::mt19937 rng(27);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 300; ++trial) {
        TransportProblem p;
        p.pictures = pick(1, 4);
        const int cells = pick(0, 7);
        const int64_t step = trial % 2 == 0 ? 2 * cells + 1 : 1;
        for (int i = 0; i < p.pictures; ++i)
            p.upper.push_back(pick(0, 3));
        for (int k = 0; k < cells; ++k) {
            // some cells list every picture, some a few, some none
            for (int i = 0; i < p.pictures; ++i)
                if (pick(0, 2) != 0)
                    p.offer(i, step * pick(0, 40));
            p.addCell();
        }
        p.fallbackCost = step * 81;
        const int64_t epsilon = trial % 2 == 0 ? 1 : pick(1, 6);
        std::vector<int64_t> start;
        if (trial % 3 == 0)
            for (int i = 0; i < p.pictures; ++i)
                start.push_back(step * pick(0, 60));
        const TransportResult r = solveTransport(p, epsilon, start);
        const int64_t best = bruteForceCost(p);
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        // a share-out where cells fall back only guides the next lists
        const bool fallsBack = std::count(r.unlisted.begin(), r.unlisted.end(), 1) > 0;
        EXPECT_GE(r.cost, best);
        if (!fallsBack) {
            EXPECT_LE(r.cost, best + cells * 2 * epsilon);
            if (step > 1) {
                EXPECT_EQ(r.cost, best);
            }
        }
        std::vector<int64_t> used(size_t(p.pictures), 0);
        int64_t sum = 0;
        for (size_t k = 0; k < size_t(cells); ++k) {
            if (r.unlisted[k]) {
                EXPECT_EQ(r.picture[k], -1);
                sum += p.fallbackCost;
                continue;
            }
            ASSERT_GE(r.picture[k], 0);
            ++used[size_t(r.picture[k])];
            const auto at = std::find(p.picture.begin() + std::ptrdiff_t(p.first[k]),
                                      p.picture.begin() + std::ptrdiff_t(p.first[k + 1]), r.picture[k]);
            ASSERT_NE(at, p.picture.begin() + std::ptrdiff_t(p.first[k + 1])) << "a picture the cell does not list";
            sum += p.cost[size_t(at - p.picture.begin())];
        }
        EXPECT_EQ(sum, r.cost);
        for (int i = 0; i < p.pictures; ++i) {
            EXPECT_LE(used[size_t(i)], p.upper[size_t(i)]);
            if (!fallsBack && used[size_t(i)] < p.upper[size_t(i)]) {
                EXPECT_EQ(r.price[size_t(i)], 0);
            }
        }
    }
}

TEST(Transport, ListsGrowWithoutLosingWhatTheyHeld)
{
    TransportProblem p;
    p.pictures = 3;
    p.upper = { 1, 1, 1 };
    p.offer(0, 5);
    p.addCell();
    p.addCell();
    p.offer(2, 7);
    p.addCell();
    p.extend({ { { 1, 3 } }, {}, { { 0, 1 }, { 1, 2 } } });
    EXPECT_EQ(p.first, (std::vector<size_t>{ 0, 2, 2, 5 }));
    EXPECT_EQ(p.picture, (std::vector<int32_t>{ 0, 1, 2, 0, 1 }));
    EXPECT_EQ(p.cost, (std::vector<int64_t>{ 5, 3, 7, 1, 2 }));
}

int64_t totalDistance(const MosaicJob& job)
{
    int64_t sum = 0;
    for (int r = 0; r < job.settings.rows; ++r)
        for (int c = 0; c < job.settings.cols; ++c) {
            const CellPlacement& p = job.placementGrid.at(c, r);
            sum += std::abs(p.redOffset) + std::abs(p.greenOffset) + std::abs(p.blueOffset);
        }
    return sum;
}

std::vector<int64_t> usesOf(const MosaicJob& job, int n)
{
    std::vector<int64_t> uses(size_t(n), 0);
    for (int r = 0; r < job.settings.rows; ++r)
        for (int c = 0; c < job.settings.cols; ++c)
            ++uses[size_t(job.placementGrid.at(c, r).imageIndex)];
    return uses;
}

ColourList randomColours(std::mt19937& rng, int count)
{
    ColourList out;
    for (int k = 0; k < count; ++k)
        out.push_back({ uint8_t(rng()), uint8_t(rng()), uint8_t(rng()) });
    return out;
}

// The least total over every placement of a 2 × 3 job within the limit.
int64_t bruteForceTotal(const ColourList& cells, const ColourList& sigs, int limit)
{
    std::vector<int> at(cells.size(), 0), used(sigs.size(), 0);
    int64_t best = -1;
    std::function<void(size_t, int64_t)> visit = [&](size_t k, int64_t sum) {
        if (k == cells.size()) {
            best = best < 0 ? sum : std::min(best, sum);
            return;
        }
        for (size_t i = 0; i < sigs.size(); ++i) {
            if (used[i] == limit)
                continue;
            ++used[i];
            visit(k + 1, sum + colourDistance(cells[k][0], cells[k][1], cells[k][2], sigs[i][0], sigs[i][1],
                                              sigs[i][2]));
            --used[i];
        }
    };
    visit(0, 0);
    return best;
}

TEST(BestPlacement, PlacesTheLeastTotalDistanceWithinTheLimit)
{
    std::mt19937 rng(2027);
    Random random;
    for (int trial = 0; trial < 20; ++trial) {
        // few colours, so that row order runs out of the near pictures
        const ColourList palette = randomColours(rng, 3);
        ColourList cells, sigs;
        for (int k = 0; k < 6; ++k)
            cells.push_back(palette[rng() % 3]);
        sigs = randomColours(rng, 4);
        const int limit = 2 + int(rng() % 2);  // 4 pictures fill the 6 cells
        auto job = makePlacementJob(2, 3, cells, sigs);
        job->settings.limitRepeat = true;
        job->settings.maxRepeat = limit;
        job->settings.noClose = false;
        job->settings.randomLevel = 1;
        job->placementOrder = PlacementOrder::Together;
        test::placeSeeded(*job, random, 4);
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        EXPECT_EQ(totalDistance(*job), bruteForceTotal(cells, sigs, limit));
        for (int64_t u : usesOf(*job, 4))
            EXPECT_LE(u, limit);
    }
}

// The share-out planned from short lists and the prices, against the exact
// least over every pair (the network simplex on full lists). The hard cases:
// cells on one plane of the colour cube with pictures all over it, where a
// cell's nearest pictures are taken by its neighbours and short lists alone
// came 1.7 % above the least; a limit that leaves no copy to spare; and the
// randomize level's jitter, measured on the jittered costs themselves; and
// lists ranked by the prices of a sample of the cells.
TEST(BestPlacement, PlansWithinAHalfPercentOfTheExactLeast)
{
    struct Case {
        int rows, cols, pictures, limit, draws;
        size_t budget, sample = kPlanSampleCells;
    };
    const Case cases[] = {
        { 30, 40, 300, 8, 0, kPlanAdded * 30 * 40 },    // twice each picture's share
        { 30, 40, 300, 8, 0, 32 * 30 * 40 },            // the same, longer lists
        { 20, 30, 100, 6, 0, kPlanListed * 20 * 30 },   // no copy to spare
        { 20, 30, 150, 5, 4, kPlanListed * 20 * 30 },   // jitter
        { 30, 40, 300, 8, 0, kPlanAdded * 30 * 40, 100 },   // a sample first
        { 20, 30, 100, 6, 3, kPlanListed * 20 * 30, 60 },   // a sample, no copy to spare
    };
    std::mt19937 rng(11);
    for (const Case& t : cases) {
        ColourList cells;
        for (int r = 0; r < t.rows; ++r)
            for (int c = 0; c < t.cols; ++c)
                cells.push_back({ uint8_t(40 + 4 * c + rng() % 12), uint8_t(60 + 5 * r + rng() % 12), uint8_t(120) });
        const ColourList sigs = randomColours(rng, t.pictures);
        auto job = makePlacementJob(t.rows, t.cols, cells, sigs);
        MosaicSettings& s = job->settings;
        s.limitRepeat = true;
        s.maxRepeat = t.limit;
        const PlacementRules rules = [&] {
            PlacementRules r = PlacementRules::of(s);
            r.draws = t.draws;
            return r;
        }();
        PictureUse use(rules, std::vector<int64_t>(sigs.size(), 0), {});
        CellColours colours;
        for (const auto& c : cells)
            colours.push(c[0], c[1], c[2]);
        MeanColourDistance distance(job->signatureStream, int(sigs.size()), colours, false);
        PlacementEngine<MeanColourDistance> engine(rules, distance, use);
        Random random;
        random.setState(77);
        const std::vector<int32_t> plan = engine.planTogether(random, t.budget, t.sample);
        // the same costs, every pair listed
        random.setState(77);
        const int range = t.draws >= 2 ? kPlanCostSteps * (t.draws - 1) : 0;
        const PlanCost cost{ range > 0 ? uint32_t(random.next(0x7fffffff)) : 0u, range };
        TransportProblem full;
        full.pictures = int(sigs.size());
        full.upper.assign(sigs.size(), t.limit);
        full.fallbackCost = int64_t(1) << 30;
        int64_t planned = 0;
        std::vector<int> uses(sigs.size(), 0);
        for (size_t k = 0; k < cells.size(); ++k) {
            for (size_t i = 0; i < sigs.size(); ++i)
                full.offer(int32_t(i), cost(k, int(i), colourDistance(cells[k][0], cells[k][1], cells[k][2],
                                                                     sigs[i][0], sigs[i][1], sigs[i][2])));
            full.addCell();
            ASSERT_GE(plan[k], 0);
            planned += full.cost[full.first[k] + size_t(plan[k])];
            EXPECT_LE(++uses[size_t(plan[k])], t.limit);
        }
        const int64_t exact = test::exactTransport(full).cost;
        const double gap = double(planned - exact) / double(exact);
        SCOPED_TRACE(testing::Message() << t.rows << " x " << t.cols << ", " << t.pictures << " pictures, limit "
                                        << t.limit << ", draws " << t.draws << ", lists " << t.budget / cells.size()
                                        << ", sample " << t.sample);
        std::printf("[ gap      ] %d x %d cells, %d pictures, limit %d, draws %d: %.4f %% above the exact least\n",
                    t.cols, t.rows, t.pictures, t.limit, t.draws, 100 * gap);
        EXPECT_GE(planned, exact);
        EXPECT_LE(gap, 0.005);
        // the auction's own bound, and the pricing's
        EXPECT_LE(planned - exact, int64_t(cells.size()) * 2 * kPlanEpsilon + exact / kPlanGainShare);
    }
}

// Planned together by the detail distance: the total lies within the
// share-out's bound of the exact least of the same costs, within the limit,
// and no worse than choosing the cells one at a time.
TEST(BestPlacement, PlansByDetailWithinTheBoundOfTheExactLeast)
{
    constexpr int kRows = 8, kCols = 10, kGrid = 3, kPictures = 24, kLimit = 4;
    std::mt19937 rng(44);
    auto byte = [&] { return uint8_t(rng()); };
    // a few shapes only, so that many pictures want the same cells
    std::vector<TDIB> shapes(5);
    for (TDIB& shape : shapes) {
        ColourList px;
        for (int k = 0; k < 36; ++k)
            px.push_back({ byte(), byte(), byte() });
        test::fillRaster(shape, 6, 6, px);
    }
    ColourList sourcePixels;
    for (int k = 0; k < kCols * 6 * kRows * 6; ++k)
        sourcePixels.push_back({ byte(), byte(), byte() });
    DetailSignatures pictures{ kGrid, {} };
    ColourList means;
    for (int i = 0; i < kPictures; ++i) {
        appendDetailSignature(pictures, shapes[size_t(i) % shapes.size()], 30, 30, true);
        means.push_back({ byte(), byte(), byte() });
    }
    auto place = [&](PlacementOrder order) {
        auto job = makePlacementJob(kRows, kCols, ColourList(size_t(kRows * kCols), test::Colour{ 0, 0, 0 }), means);
        test::fillRaster(job->sourcePicture.Bitmap().Dib(), kCols * 6, kRows * 6, sourcePixels);
        MosaicSettings& s = job->settings;
        s.limitRepeat = true;
        s.maxRepeat = kLimit;
        s.noClose = false;
        s.randomLevel = 1;
        job->detailGrid = kGrid;
        job->detailSignatures = pictures;
        job->placementOrder = order;
        Random random;
        test::placeSeeded(*job, random, kPictures);
        return job;
    };
    const auto together = place(PlacementOrder::Together);
    const auto rows = place(PlacementOrder::Rows);
    const CellDetail& cells = together->placedDetail.cells;
    ASSERT_EQ(cells.rows, kRows);

    const PlanCost cost;
    TransportProblem full;
    full.pictures = kPictures;
    full.upper.assign(size_t(kPictures), kLimit);
    full.fallbackCost = int64_t(1) << 40;
    for (size_t k = 0; k < size_t(kRows * kCols); ++k) {
        for (int i = 0; i < kPictures; ++i)
            full.offer(int32_t(i), cost(k, i, detailDistance(pictures, size_t(i), cells, k)));
        full.addCell();
    }
    auto totalOf = [&](const MosaicJob& job) {
        int64_t sum = 0;
        for (size_t k = 0; k < size_t(kRows * kCols); ++k) {
            const int i = job.placementGrid.at(int(k % kCols), int(k / kCols)).imageIndex;
            sum += cost(k, i, detailDistance(pictures, size_t(i), cells, k));
        }
        return sum;
    };
    const int64_t exact = test::exactTransport(full).cost;
    const int64_t planned = totalOf(*together);
    EXPECT_GE(planned, exact);
    EXPECT_LE(planned - exact, int64_t(kRows * kCols) * kPlanEpsilon);
    EXPECT_LT(planned, totalOf(*rows));
    for (int64_t u : usesOf(*together, kPictures))
        EXPECT_LE(u, kLimit);
}

// Every pair of cells within the distance shows two pictures.
void expectCopiesApart(const MosaicJob& job, int distance)
{
    const MosaicSettings& s = job.settings;
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.cols; ++c)
            for (int y = r; y <= std::min(s.rows - 1, r + distance); ++y)
                for (int x = std::max(0, c - distance); x <= std::min(s.cols - 1, c + distance); ++x) {
                    if (y == r && x <= c)
                        continue;
                    ASSERT_NE(job.placementGrid.at(c, r).imageIndex, job.placementGrid.at(x, y).imageIndex)
                        << "cells (" << c << ", " << r << ") and (" << x << ", " << y << ")";
                }
}

TEST(BestPlacement, CopiesStayApartInBothOrdersWithEveryRule)
{
    std::mt19937 rng(5);
    Random random;
    // smooth cells, where the nearest picture would repeat cell after cell
    ColourList cells;
    for (int r = 0; r < 18; ++r)
        for (int c = 0; c < 22; ++c)
            cells.push_back({ uint8_t(100 + c), uint8_t(100 + r), uint8_t(100) });
    const ColourList sigs = randomColours(rng, 60);
    for (const PlacementOrder order : { PlacementOrder::Rows, PlacementOrder::Together })
        for (int distance : { 1, 3, 4 })
            for (int variant = 0; variant < 3; ++variant) {
                auto job = makePlacementJob(18, 22, cells, sigs);
                MosaicSettings& s = job->settings;
                s.useAll = variant == 1;
                s.limitRepeat = variant == 2;
                s.maxRepeat = 12;
                s.randomLevel = 1 + 2 * variant;
                job->placementOrder = order;
                job->minCopyDistance = distance;
                test::placeSeeded(*job, random, int(sigs.size()));
                SCOPED_TRACE(testing::Message() << "together " << (order == PlacementOrder::Together)
                                                << " distance " << distance << " variant " << variant);
                expectCopiesApart(*job, distance);
                for (int64_t u : usesOf(*job, int(sigs.size()))) {
                    EXPECT_TRUE(!s.limitRepeat || u <= 12) << u;
                    EXPECT_TRUE(!s.useAll || u >= 1) << u;
                }
            }
}

TEST(BestPlacement, ALimitTooLowIsRaisedOnlyAsFarAsTheCellsNeed)
{
    std::mt19937 rng(8);
    const ColourList cells = randomColours(rng, 12 * 12);
    const ColourList sigs = randomColours(rng, 20);
    auto job = makePlacementJob(12, 12, cells, sigs);
    job->settings.limitRepeat = true;
    job->settings.maxRepeat = 3;  // 60 of 144 cells
    job->settings.noClose = false;
    job->placementOrder = PlacementOrder::Together;
    Random random;
    test::placeSeeded(*job, random, 20);
    for (int64_t u : usesOf(*job, 20))
        EXPECT_LE(u, 8);  // the lowest limit that fills 144 cells with 20 pictures

    // cells whose planned picture has a copy too close choose again within
    // the raised limit, not past it
    const ColourList more = randomColours(rng, 40);
    auto apart = makePlacementJob(12, 12, cells, more);
    apart->settings.limitRepeat = true;
    apart->settings.maxRepeat = 2;  // 80 of 144 cells
    apart->settings.noClose = false;
    apart->placementOrder = PlacementOrder::Together;
    apart->minCopyDistance = 2;
    test::placeSeeded(*apart, random, 40);
    for (int64_t u : usesOf(*apart, 40))
        EXPECT_LE(u, 4);
    expectCopiesApart(*apart, 2);

    CreationOptions options;
    options.limitRepeat = true;
    options.maxRepeat = 3;
    options.minCopyDistance = 4;
    const std::vector<std::string> warnings = placementWarnings(options, 20, 12, 12);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("a limit of 8 fills them all"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("takes 25 pictures; 20 keep them at most 3 apart"), std::string::npos)
        << warnings[1];
    options.maxRepeat = 8;
    options.minCopyDistance = 3;
    EXPECT_TRUE(placementWarnings(options, 20, 12, 12).empty());
}

TEST(BestPlacement, TheRandomizeLevelVariesWithTheSeedAndASeedRepeats)
{
    std::mt19937 rng(9);
    const ColourList cells = randomColours(rng, 16 * 16);
    const ColourList sigs = randomColours(rng, 80);
    auto place = [&](int level, uint32_t seed) {
        auto job = makePlacementJob(16, 16, cells, sigs);
        job->settings.randomLevel = level;
        job->settings.limitRepeat = true;
        job->settings.maxRepeat = 4;
        job->placementOrder = PlacementOrder::Together;
        Random random;
        test::placeSeeded(*job, random, 80, seed);
        return job;
    };
    EXPECT_TRUE(place(6, 1)->placementGrid == place(6, 1)->placementGrid);
    EXPECT_FALSE(place(6, 1)->placementGrid == place(6, 2)->placementGrid);
    // levels 1 and 2 take the least total, whatever the seed
    EXPECT_TRUE(place(2, 1)->placementGrid == place(1, 2)->placementGrid);
}

// With the new options at their defaults placement stays what it was: the
// plain transcription of the rules places every job alike.
TEST(BestPlacement, OptionsOffLeavePlacementAsItWas)
{
    std::mt19937 rng(31);
    Random random;
    for (int trial = 0; trial < 12; ++trial) {
        const ColourList cells = randomColours(rng, 14 * 9);
        const ColourList sigs = randomColours(rng, 10 + trial * 7);
        auto now = makePlacementJob(14, 9, cells, sigs);
        MosaicSettings& s = now->settings;
        s.randomLevel = 1 + trial % 8;
        s.useAll = trial % 2;
        s.limitRepeat = trial % 3 == 0;
        s.maxRepeat = 2;
        s.noClose = trial % 4 != 0;
        auto before = makePlacementJob(14, 9, cells, sigs);
        before->settings = s;
        const int n = int(sigs.size());
        const uint32_t seed = uint32_t(rng());
        test::placeSeeded(*now, random, n, seed);
        random.setState(seed);
        test::literalPlaceCells(*before, random, n);
        EXPECT_TRUE(now->placementGrid == before->placementGrid) << "trial " << trial;
        EXPECT_TRUE(now->workingSignatures == before->workingSignatures) << "trial " << trial;
    }
}

TEST(PlacementFigures, TellTheTenthsThePicturesAndTheClosestCopies)
{
    MosaicSettings s;
    s.rows = 10;
    s.cols = 10;
    PlacementGrid grid;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            grid.at(c, r) = CellPlacement{ r * 10 + c, r == 0 ? 3 : 0, r == 9 ? -30 : 0, 0, 1 };
    // one pair of copies, three cells apart across a diagonal
    grid.at(7, 8).imageIndex = grid.at(4, 6).imageIndex;
    const MatchFigures f = matchFigures(s, grid);
    EXPECT_DOUBLE_EQ(f.firstTenthMean, 3.0);
    EXPECT_DOUBLE_EQ(f.lastTenthMean, 30.0);
    EXPECT_EQ(f.distinctPictures, 99);
    EXPECT_EQ(f.closestCopies, 3);
    EXPECT_DOUBLE_EQ(f.nearCopyShare, 0.02);
    grid.at(7, 8).imageIndex = 1000;
    EXPECT_EQ(matchFigures(s, grid).closestCopies, 0);
}

}  // namespace
}  // namespace tsx
