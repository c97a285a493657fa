// The rules by which a cell receives its picture, written once for every road
// that chooses one: placement by mean colour, placement by detail, and the
// edits of a placed mosaic (Next Candidate, Re-place Unlocked Cells, Exclude
// Picture). The roads differ only in how far a picture lies from a cell,
// which each gives the rules as a distance: the mean colour's, with its
// vector scan (placement.cpp), or the detail grid's (detail.cpp).
//
// The rules: a cell takes one of the eight nearest pictures it may show,
// drawn among the randomize level's nearest. It may not show an excluded
// picture, a picture at the repetition limit, or the picture of a cell the
// neighbour rule pairs it with. When none is left it takes one past the
// repetition limit, and when still none is left one next to its copy;
// excluded pictures are never relaxed. The use-all pass before gives each
// picture that no other cell shows the free cell nearest to it.
//
// Ties. Candidates rank by distance, nearest first, and among equal
// distances by picture index, the lower first: a cell's eight candidates are
// the first eight in that order, whatever order they were offered in, and a
// picture of the use-all pass takes the first free cell in row order among
// the nearest. One road keeps an order of its own: the main pass of the
// placement by mean colour fills eight slots as pictures come in index
// order, a picture strictly nearer than the worst taking the first slot of
// the largest distance, and then orders the slots by a selection sort that
// takes the first of equals. Among equal distances that decides both which
// pictures stay and their order, and it is neither index order nor its
// reverse; the mean-colour placements are fixed by it (the plain reference
// in the tests checks them cell by cell), so that road alone asks for
// TieOrder::Slots.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <numeric>
#include <type_traits>
#include <vector>

#include "engine/mosaic_job.h"
#include "engine/random.h"
#include "engine/transport.h"

namespace tsx {

/// The options of a job that decide which picture a cell may take.
struct PlacementRules {
    /// Plan all cells together for the least total distance, then place
    /// them in row order keeping to the plan where the rules allow.
    bool together = false;
    /// No two cells this close (in both directions) show one picture; 0: off.
    int minDistance = 0;
    bool useAll = false;
    bool limitRepeat = false;
    int64_t maxRepeat = 0;
    bool noClose = false;
    /// The choice falls among this many nearest candidates (the randomize
    /// level less one); 0 and 1 take the nearest.
    int draws = 0;

    static PlacementRules of(const MosaicSettings& settings);
    static PlacementRules of(const MosaicJob& job);
};

enum class TieOrder {
    Index,  // equal distances: the lower picture index first
    Slots,  // equal distances: the slot order of the mean-colour placement (above)
};

inline constexpr int kCandidateSlots = 8;

/// A distance past every real one: the mark of an empty slot.
template <class D>
inline constexpr D kNoCandidate = std::numeric_limits<D>::infinity();
template <>
inline constexpr int kNoCandidate<int> = 999;  // colour distances reach 765 at most

/// The nearest pictures of one cell, ranked by distance and the tie order.
template <class D, TieOrder kOrder>
class CandidateSlots {
public:
    using Distance = D;
    static constexpr D kNone = kNoCandidate<D>;
    static constexpr bool kTiesByIndex = kOrder == TieOrder::Index;

    void reset()
    {
        m_distance.fill(kNone);
        m_worstSlot = 0;
        m_worst = kNone;
    }
    D worst() const { return m_worst; }
    /// Whether picture index at distance d takes a slot.
    bool beats(int index, D d) const
    {
        if constexpr (kOrder == TieOrder::Slots)
            return d < m_worst;
        else
            return m_worst == kNone || d < m_worst || (d == m_worst && index < m_picture[size_t(m_worstSlot)]);
    }
    /// Puts the picture into the worst slot; the caller has checked beats().
    void offer(int index, D d)
    {
        m_picture[size_t(m_worstSlot)] = index;
        m_distance[size_t(m_worstSlot)] = d;
        int w = 0;
        if constexpr (kOrder == TieOrder::Slots) {
            // the first slot of the largest distance, without data-dependent branches
            D wd = m_distance[0];
            for (int s = 1; s < kCandidateSlots; ++s) {
                const D ds = m_distance[size_t(s)];
                const bool larger = ds > wd;
                w = larger ? s : w;
                wd = larger ? ds : wd;
            }
        } else {
            // an empty slot (the first), else the largest distance and among
            // equals the largest index
            for (int s = 1; s < kCandidateSlots; ++s)
                if (worse(s, w))
                    w = s;
        }
        m_worstSlot = w;
        m_worst = m_distance[size_t(w)];
    }
    int filled() const
    {
        return int(std::count_if(m_distance.begin(), m_distance.end(), [](D d) { return d < kNone; }));
    }
    /// Nearest first; the filled slots come before the empty ones. Offers
    /// wait for the next reset.
    void sort()
    {
        if constexpr (kOrder == TieOrder::Slots) {
            for (int k = 0; k < kCandidateSlots; ++k) {
                int m = k;
                for (int s = k + 1; s < kCandidateSlots; ++s)
                    if (m_distance[size_t(s)] < m_distance[size_t(m)])
                        m = s;
                std::swap(m_picture[size_t(k)], m_picture[size_t(m)]);
                std::swap(m_distance[size_t(k)], m_distance[size_t(m)]);
            }
        } else {
            std::array<int, kCandidateSlots> order{};
            for (int s = 0; s < kCandidateSlots; ++s)
                order[size_t(s)] = s;
            std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return worse(y, x); });
            const auto p = m_picture;
            const auto d = m_distance;
            for (int s = 0; s < kCandidateSlots; ++s) {
                m_picture[size_t(s)] = p[size_t(order[size_t(s)])];
                m_distance[size_t(s)] = d[size_t(order[size_t(s)])];
            }
        }
    }
    int picture(int slot) const { return m_picture[size_t(slot)]; }
    D distance(int slot) const { return m_distance[size_t(slot)]; }
    const int* pictures() const { return m_picture.data(); }

private:
    bool worse(int s, int w) const
    {
        const D ds = m_distance[size_t(s)], dw = m_distance[size_t(w)];
        if (dw == kNone)
            return false;
        if (ds == kNone)
            return true;
        return ds > dw || (ds == dw && m_picture[size_t(s)] > m_picture[size_t(w)]);
    }

    std::array<int, kCandidateSlots> m_picture{};
    std::array<D, kCandidateSlots> m_distance{};
    int m_worstSlot = 0;
    D m_worst = kNone;
};

/// The nearest pictures of one cell, as many as asked for, ranked by
/// distance and then index, as CandidateSlots with TieOrder::Index ranks.
template <class D>
class NearestPictures {
public:
    using Distance = D;
    static constexpr D kNone = kNoCandidate<D>;
    static constexpr bool kTiesByIndex = true;

    explicit NearestPictures(int count) : m_count(size_t(std::max(count, 1))) {}
    void reset()
    {
        m_items.clear();
        m_worst = kNone;
        m_worstIndex = std::numeric_limits<int>::max();
    }
    D worst() const { return m_worst; }
    bool beats(int index, D d) const { return d < m_worst || (d == m_worst && index < m_worstIndex); }
    void offer(int index, D d)
    {
        m_items.push_back({ d, index });
        if (m_items.size() >= 2 * m_count)
            prune();
    }
    /// Nearest first.
    const std::vector<std::pair<D, int>>& ranked()
    {
        prune();
        std::sort(m_items.begin(), m_items.end());
        return m_items;
    }

private:
    // keeps the nearest m_count, so that the bound the scans test against falls
    void prune()
    {
        if (m_items.size() <= m_count)
            return;
        std::nth_element(m_items.begin(), m_items.begin() + std::ptrdiff_t(m_count - 1), m_items.end());
        m_items.resize(m_count);
        const auto worst = *std::max_element(m_items.begin(), m_items.end());
        m_worst = worst.first;
        m_worstIndex = worst.second;
    }

    size_t m_count;
    std::vector<std::pair<D, int>> m_items;
    D m_worst = kNone;
    int m_worstIndex = std::numeric_limits<int>::max();
};

/// What a picture that a round of choosing does not allow carries in the
/// bars below: more than any colour distance, so that the mean colour's
/// vector scan adds the bars to its distances and passes over the barred.
inline constexpr int16_t kBarred = 1000;
/// The bars are padded with kBarred to whole groups of this many pictures.
inline constexpr int kPictureGroup = 16;

/// The six cells the neighbour rule pairs a cell with: first the three that
/// a placement in row order visits before it (left, above, above-left), then
/// the three that look back at it.
inline constexpr int kPairedCells[][2] = { { -1, 0 }, { 0, -1 }, { -1, -1 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
inline constexpr int kCellsBehind = 3;
inline constexpr int kCellsPaired = int(std::size(kPairedCells));

/// The pictures the neighbour rule keeps from one cell (−1: none), and
/// those that keeping copies apart does: the pictures whose mark equals
/// `stamp` (no marks: none).
struct NeighbourPictures {
    std::array<int32_t, kCellsPaired> picture{ -1, -1, -1, -1, -1, -1 };
    const uint32_t* marks = nullptr;
    uint32_t stamp = 0;
    bool holds(int i) const
    {
        return i == picture[0] || i == picture[1] || i == picture[2] || i == picture[3] || i == picture[4] ||
               i == picture[5] || (marks && marks[i] == stamp);
    }
};

/// Marks the pictures shown within a distance of a cell, for keeping copies
/// apart: a new stamp a cell, so nothing is ever unmarked.
class NearbyPictures {
public:
    explicit NearbyPictures(int pictureCount) : m_marks(size_t(std::max(pictureCount, 0)), 0) {}
    /// Adds to out the pictures that shown(c, r) gives (−1: does not count)
    /// for the cells within distance of (col, row), the cell itself left out.
    template <class Shown>
    void mark(const MosaicSettings& s, int col, int row, int distance, Shown shown, NeighbourPictures& out)
    {
        out.marks = m_marks.data();
        out.stamp = ++m_stamp;
        if (distance <= 0)
            return;
        for (int r = std::max(0, row - distance); r <= std::min(s.rows - 1, row + distance); ++r)
            for (int c = std::max(0, col - distance); c <= std::min(s.cols - 1, col + distance); ++c) {
                if (c == col && r == row)
                    continue;
                const int i = shown(c, r);
                if (i >= 0 && size_t(i) < m_marks.size())
                    m_marks[size_t(i)] = m_stamp;
            }
    }

private:
    std::vector<uint32_t> m_marks;
    uint32_t m_stamp = 0;
};

/// What the paired cells of (col, row) show, of the first `paired` of
/// kPairedCells inside the grid. shown(c, r) gives a cell's picture, or −1
/// where the cell does not count (it is still to be placed). Placement looks
/// behind the cell only: the cells ahead are still to come, and the use-all
/// pass's cells there do not count; an edit looks at all six.
template <class Shown>
NeighbourPictures neighbourPictures(const PlacementRules& rules, const MosaicSettings& s, int col, int row,
                                    int paired, Shown shown)
{
    NeighbourPictures out;
    if (!rules.noClose)
        return out;
    for (int k = 0; k < paired; ++k) {
        const int c = col + kPairedCells[k][0], r = row + kPairedCells[k][1];
        if (c >= 0 && r >= 0 && c < s.cols && r < s.rows)
            out.picture[size_t(k)] = shown(c, r);
    }
    return out;
}

/// What one round of a cell's choice allows.
struct Eligibility {
    const int16_t* bars = nullptr;  // per picture: 0, or kBarred where the round bars it
    NeighbourPictures neighbours;
    bool allows(int i) const { return bars[i] == 0 && !neighbours.holds(i); }
};

/// How many cells show each picture, and which pictures that and the user's
/// exclusions bar: the bookkeeping of the repetition limit.
class PictureUse {
public:
    /// uses: the cells that show each picture so far; excluded: pictures
    /// never to be chosen (empty: none).
    PictureUse(const PlacementRules& rules, std::vector<int64_t> uses, const std::vector<uint8_t>& excluded);
    int count() const { return int(m_uses.size()); }
    int64_t uses(int i) const { return m_uses[size_t(i)]; }
    bool excluded(int i) const { return m_excluded[size_t(i)] != 0; }
    /// Bars of the first round (the repetition limit and the exclusions) and
    /// of the relaxed rounds (the exclusions alone).
    const int16_t* withLimit() const { return m_limitBars.data(); }
    const int16_t* withoutLimit() const { return m_excluded.data(); }
    /// One more cell shows the picture. The count wraps as the 32-bit record
    /// it is written back to.
    void add(int i)
    {
        int64_t& n = m_uses[size_t(i)];
        n = int32_t(uint32_t(n) + 1u);
        m_limitBars[size_t(i)] = barFor(i);
    }
    /// One cell fewer shows the picture (a planned cell that took another).
    void remove(int i)
    {
        int64_t& n = m_uses[size_t(i)];
        n = int32_t(uint32_t(n) - 1u);
        m_limitBars[size_t(i)] = barFor(i);
    }
    bool limitRepeat() const { return m_limitRepeat; }
    int64_t maxRepeat() const { return m_maxRepeat; }
    /// Lets each picture fill up to limit cells where the rules' limit is
    /// lower: a limit too low to fill the cells.
    void raiseLimit(int64_t limit)
    {
        if (limit <= m_maxRepeat)
            return;
        m_maxRepeat = limit;
        for (int i = 0; i < count(); ++i)
            m_limitBars[size_t(i)] = barFor(i);
    }

private:
    int16_t barFor(int i) const
    {
        return m_excluded[size_t(i)] != 0 || (m_limitRepeat && m_uses[size_t(i)] + 1 > m_maxRepeat) ? kBarred
                                                                                                       : int16_t(0);
    }

    bool m_limitRepeat;
    int64_t m_maxRepeat;
    std::vector<int64_t> m_uses;
    std::vector<int16_t> m_excluded, m_limitBars;  // kBarred or 0, padded
};

/// The use counts of the first count records of a signature buffer.
std::vector<int64_t> useCountsOf(const std::vector<uint8_t>& signatures, int count);

/// Cell colours row by row, for the mean colour distance.
struct CellColours {
    std::vector<int16_t> red, green, blue;
    size_t size() const { return red.size(); }
    void push(int r, int g, int b)
    {
        red.push_back(int16_t(r));
        green.push_back(int16_t(g));
        blue.push_back(int16_t(b));
    }
};

/// The mean colour distance (colourDistance) of the first pictureCount
/// signatures to the given cells, with the vector scan that placement needs
/// for its speed.
class MeanColourDistance {
public:
    using Distance = int;
    /// freeCells: index the cells by colour for nearestFreeCell.
    MeanColourDistance(const std::vector<uint8_t>& signatures, int pictureCount, CellColours cells, bool freeCells);
    ~MeanColourDistance();
    size_t cellCount() const;
    /// Offers every picture the round allows that may rank among the slots,
    /// in index order.
    template <class Slots>
    void collect(size_t cell, const Eligibility& eligibility, Slots& slots) const;
    void ranked(const int*, int) {}
    const CellColours& cells() const;
    /// The free cell nearest to the picture, the first in row order among
    /// equals; −1 when none is free.
    int nearestFreeCell(int picture) const;
    void take(size_t cell);

private:
    struct Data;
    std::unique_ptr<Data> m;
};

/// The detail distance (detailDistance) of the first pictureCount pictures
/// to the cells of a CellDetail, passing over most pictures on a cheap bound.
/// Ranks in index order only.
class DetailDistance {
public:
    using Distance = float;
    DetailDistance(const DetailSignatures& pictures, int pictureCount, const CellDetail& cells);
    ~DetailDistance();
    size_t cellCount() const;
    template <class Slots>
    void collect(size_t cell, const Eligibility& eligibility, Slots& slots);
    /// The candidates the last cell ranked, offered first for the next.
    void ranked(const int* pictures, int count);
    int nearestFreeCell(int picture);
    void take(size_t cell);

private:
    struct Data;
    std::unique_ptr<Data> m;
};

/// Planning all cells together first lists each cell's nearest pictures, at
/// least this many, and more while the pairs stay within the budget: where
/// pictures are few against the cells, long lists spare the rounds in which
/// cells fall back. The prices of the share-out then add the pictures that
/// would serve a cell better.
inline constexpr size_t kPlanListed = 12;
inline constexpr size_t kPlanPairBudget = 4'000'000;
/// At most this many pictures are added to a cell's list in one round.
inline constexpr size_t kPlanAdded = 8;
/// A distance counts this many cost steps in the share-out, so that the
/// randomize level can shift near-equal pictures past each other.
inline constexpr int kPlanCostSteps = 16;
/// The share-out's margin, in cost steps: its total lies at most twice this
/// much a cell above the least (1/8 of a distance step a cell).
inline constexpr int64_t kPlanEpsilon = 1;
/// The pricing's rounds stop once what the cells could gain is less than
/// this share of the total.
inline constexpr int64_t kPlanGainShare = 10'000;
/// More than twice this many cells are first shared out as a sample of about
/// this many.
inline constexpr size_t kPlanSampleCells = 20'000;

/// The jitter of the randomize level for one pair: drawn from the pair and a
/// seed, so that a pair costs the same each time the pricing looks at it.
inline int64_t pairJitter(uint32_t seed, size_t cell, int picture, int range)
{
    uint64_t x = (uint64_t(seed) << 32) ^ (uint64_t(cell) * 0x9E3779B97F4A7C15ull) ^ uint64_t(uint32_t(picture));
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return int64_t(x % uint64_t(range));
}

/// What a pair costs in the share-out: its distance in cost steps, and the
/// pair's jitter where the randomize level asks for one (range > 0).
struct PlanCost {
    uint32_t seed = 0;
    int range = 0;
    template <class D>
    int64_t operator()(size_t cell, int picture, D d) const
    {
        return int64_t(std::llround(double(d) * kPlanCostSteps)) +
               (range > 0 ? pairJitter(seed, cell, picture, range) : 0);
    }
};

/// The pictures whose cost plus price falls below a bound and that the
/// cell does not list yet (marks[i] == stamp), for the pricing of a
/// share-out.
template <class D>
class PricedPictures {
public:
    using Distance = D;
    static constexpr D kNone = kNoCandidate<D>;
    static constexpr bool kTiesByIndex = true;
    struct Found {
        int64_t value;  // cost plus price
        int32_t picture;
        int64_t cost;
        bool operator<(const Found& o) const { return value < o.value || (value == o.value && picture < o.picture); }
    };

    /// keep: at most this many, the cheapest (0: every one found).
    PricedPictures(int64_t bound, const int64_t* prices, PlanCost cost, size_t cell, const uint32_t* marks,
                   uint32_t stamp, size_t keep = 0)
        : m_bound(bound), m_prices(prices), m_cost(cost), m_cell(cell), m_marks(marks), m_stamp(stamp), m_keep(keep)
    {
        setWorst();
    }
    D worst() const { return m_worst; }
    bool beats(int i, D d) const
    {
        return d < m_worst && m_marks[i] != m_stamp && m_cost(m_cell, i, d) + m_prices[i] < m_bound;
    }
    void offer(int i, D d)
    {
        const int64_t c = m_cost(m_cell, i, d);
        m_found.push_back({ c + m_prices[i], int32_t(i), c });
        if (m_keep > 0 && m_found.size() >= 2 * m_keep) {
            // the cheapest `keep`, and the bound falls to the dearest of them
            std::nth_element(m_found.begin(), m_found.begin() + std::ptrdiff_t(m_keep - 1), m_found.end());
            m_found.resize(m_keep);
            m_bound = std::max_element(m_found.begin(), m_found.end())->value;
            setWorst();
        }
    }
    std::vector<Found>& found() { return m_found; }

private:
    int64_t m_bound;
    const int64_t* m_prices;
    PlanCost m_cost;
    size_t m_cell;
    const uint32_t* m_marks;
    uint32_t m_stamp;
    size_t m_keep;
    D m_worst;
    std::vector<Found> m_found;

    // a pair's cost is at least its distance in cost steps and a price is
    // never below 0: no picture at this distance or farther can qualify
    void setWorst()
    {
        if constexpr (std::is_integral_v<D>)
            m_worst = D(std::min<int64_t>((m_bound + kPlanCostSteps - 1) / kPlanCostSteps, int64_t(kNone)));
        else
            m_worst = D(std::min<double>(double(m_bound) / kPlanCostSteps + 1, double(kNone)));
    }
};

/// The rules over one distance: cells are the distance's cells, row by row.
template <class Metric, TieOrder kOrder = TieOrder::Index>
class PlacementEngine {
public:
    using Slots = CandidateSlots<typename Metric::Distance, kOrder>;

    PlacementEngine(const PlacementRules& rules, Metric& metric, PictureUse& use)
        : m_rules(rules), m_metric(metric), m_use(use), m_taken(metric.cellCount(), 0)
    {
    }

    /// Each picture that is not excluded and that no cell outside these shows
    /// (shownElsewhere; empty: none is) takes the free cell nearest to it, in
    /// index order; with no free cell left it is left out rather than pushing
    /// out a picture already placed. The repetition limit and the neighbour
    /// rule play no part. put(picture, cell) writes the cell.
    template <class Put>
    void useAllPass(const std::vector<uint8_t>& shownElsewhere, Put put)
    {
        for (int i = 0; i < m_use.count(); ++i) {
            if (m_use.excluded(i) || (!shownElsewhere.empty() && shownElsewhere[size_t(i)]))
                continue;
            const int cell = m_metric.nearestFreeCell(i);
            if (cell >= 0) {
                place(i, size_t(cell));
                put(i, size_t(cell));
            }
        }
    }

    /// Every cell not taken yet, in row order, takes its choice (choose).
    /// neighbours(cell) gives what the neighbour rule keeps from it; a cell
    /// that no picture may take goes to keep(cell).
    template <class Neighbours, class Put, class Keep>
    void mainPass(Random& random, Neighbours neighbours, Put put, Keep keep)
    {
        if (m_use.count() == 0)
            return;
        for (size_t cell = 0; cell < m_taken.size(); ++cell) {
            if (m_taken[cell])
                continue;
            const int picture = choose(cell, neighbours(cell), random);
            if (picture < 0) {
                keep(cell);
                continue;
            }
            place(picture, cell);
            put(picture, cell);
        }
    }

    /// The picture the cell takes: the draw among the nearest of the first
    /// round that leaves any candidate (the rules; past the repetition
    /// limit; then next to a copy too). Fewer candidates than the level asks
    /// for keep the draw among those there are. −1, without a draw, when
    /// every picture is excluded.
    int choose(size_t cell, const NeighbourPictures& neighbours, Random& random)
    {
        if (!rankFirstRoundLeft(cell, neighbours))
            return -1;
        return m_slots.picture(random.next(std::min(m_rules.draws, m_slots.filled())));
    }

    /// The cell's candidates under the rules, nearest first, without
    /// relaxing any.
    std::vector<int> candidates(size_t cell, const NeighbourPictures& neighbours)
    {
        m_slots.reset();
        m_metric.collect(cell, Eligibility{ m_use.withLimit(), neighbours }, m_slots);
        m_slots.sort();
        return std::vector<int>(m_slots.pictures(), m_slots.pictures() + m_slots.filled());
    }

    void place(int picture, size_t cell)
    {
        m_taken[cell] = 1;
        m_metric.take(cell);
        m_use.add(picture);
    }

    /// Per cell (−1 for cells taken, and for a cell nothing may fill) the
    /// picture of a share-out among the cells not taken whose total distance
    /// lies within 1/8 of a distance step a cell of the least: within the
    /// repetition limit, counting what taken cells show, and never an
    /// excluded picture. Each cell lists its nearest pictures (pairBudget
    /// pairs in all, and never fewer than kPlanAdded a cell); the
    /// share-out's prices then tell which unlisted pictures would serve a
    /// cell better, those are listed and the share-out is made again, until
    /// none would. More than twice sampleCells are first shared out as every stride-th of
    /// them against as many copies in stride: the prices of that share-out
    /// rank each cell's list, which spares the rounds in which a region of
    /// like cells lists the same few pictures and most of it falls back. A
    /// limit too low for the cells is raised to the lowest that fills them,
    /// as placement in row order goes past it. With a randomize level of 3
    /// or more each pair's distance is raised by a draw of up to level − 2,
    /// so near-equal pictures trade places.
    std::vector<int32_t> planTogether(Random& random, size_t pairBudget = kPlanPairBudget,
                                      size_t sampleCells = kPlanSampleCells)
    {
        std::vector<int32_t> plan(m_taken.size(), -1);
        std::vector<size_t> open;
        for (size_t cell = 0; cell < m_taken.size(); ++cell)
            if (!m_taken[cell])
                open.push_back(cell);
        const int n = m_use.count();
        if (open.empty() || n == 0)
            return plan;
        const int64_t cells = int64_t(open.size());
        auto uppersAt = [&](int64_t limit) {
            std::vector<int64_t> upper(size_t(n), 0);
            for (int i = 0; i < n; ++i)
                if (!m_use.excluded(i))
                    upper[size_t(i)] = m_use.limitRepeat() ? std::max<int64_t>(0, limit - m_use.uses(i)) : cells;
            return upper;
        };
        auto covers = [&](const std::vector<int64_t>& upper) {
            int64_t sum = 0;
            for (int64_t u : upper)
                sum += u;
            return sum >= cells;
        };
        std::vector<int64_t> upper = uppersAt(m_use.maxRepeat());
        if (!covers(upper)) {
            if (!m_use.limitRepeat() || !covers(uppersAt(m_use.maxRepeat() + cells)))
                return plan;  // every picture excluded
            int64_t low = m_use.maxRepeat(), high = m_use.maxRepeat() + cells;
            while (high - low > 1) {
                const int64_t mid = low + (high - low) / 2;
                (covers(uppersAt(mid)) ? high : low) = mid;
            }
            upper = uppersAt(high);
            // and so for the cells that cannot take their planned picture
            m_use.raiseLimit(high);
        }
        const int jitter = m_rules.draws >= 2 ? kPlanCostSteps * (m_rules.draws - 1) : 0;
        const uint32_t seed = jitter > 0 ? uint32_t(random.next(0x7fffffff)) : 0;
        const PlanCost planCost{ seed, jitter };
        std::vector<int64_t> prices;
        if (open.size() > 2 * sampleCells) {
            const size_t stride = (open.size() + sampleCells - 1) / sampleCells;
            std::vector<size_t> some;
            for (size_t k = 0; k < open.size(); k += stride)
                some.push_back(open[k]);
            std::vector<int64_t> fewer(upper.size());
            for (size_t i = 0; i < upper.size(); ++i)
                fewer[i] = (upper[i] + int64_t(stride) - 1) / int64_t(stride);
            prices = shareOut(some, fewer, {}, planCost, pairBudget).price;
        }
        const TransportResult result = shareOut(open, upper, prices, planCost, pairBudget);
        for (size_t k = 0; k < open.size(); ++k)
            plan[open[k]] = result.picture[k];
        return plan;
    }

    /// Every cell not taken, in row order, takes its planned picture where
    /// the neighbour rules allow it, and otherwise its choice under the
    /// rules (choose), the planned picture's place given back.
    template <class Neighbours, class Put, class Keep>
    void followPlan(const std::vector<int32_t>& plan, Random& random, Neighbours neighbours, Put put, Keep keep)
    {
        for (size_t cell = 0; cell < m_taken.size(); ++cell)
            if (!m_taken[cell] && plan[cell] >= 0)
                m_use.add(plan[cell]);
        for (size_t cell = 0; cell < m_taken.size(); ++cell) {
            if (m_taken[cell])
                continue;
            const int planned = plan[cell];
            const NeighbourPictures near = neighbours(cell);
            if (planned >= 0) {
                if (!near.holds(planned)) {
                    m_taken[cell] = 1;
                    m_metric.take(cell);
                    put(planned, cell);
                    continue;
                }
                m_use.remove(planned);
            }
            const int picture = choose(cell, near, random);
            if (picture < 0) {
                keep(cell);
                continue;
            }
            place(picture, cell);
            put(picture, cell);
        }
    }

private:
    /// The share-out of these cells within these uppers, each cell listing
    /// its nearest pictures, or where prices are given the cheapest at
    /// distance plus price, and the pricing's rounds after it.
    TransportResult shareOut(const std::vector<size_t>& open, const std::vector<int64_t>& upper,
                             const std::vector<int64_t>& prices, const PlanCost& planCost, size_t pairBudget)
    {
        const int n = m_use.count();
        // lists ranked by price hold the pictures cells end with, rarely the
        // nearest, so they are made longer to spare a round where cells fall back
        const size_t listed =
            std::min(size_t(n), std::max(pairBudget / open.size(), kPlanAdded) * (prices.empty() ? 1 : 2));
        using D = typename Metric::Distance;
        const Eligibility eligible{ m_use.withoutLimit(), NeighbourPictures{} };
        TransportProblem problem;
        problem.pictures = n;
        problem.upper = upper;
        std::vector<uint32_t> mark(size_t(n), 0);
        uint32_t stamp = 0;
        // per cell: no unlisted picture costs less than this
        std::vector<int64_t> unlistedFrom(open.size(), std::numeric_limits<int64_t>::max());
        for (size_t k = 0; k < open.size(); ++k) {
            if (prices.empty()) {
                NearestPictures<D> nearest{ int(listed) };
                nearest.reset();
                m_metric.collect(open[k], eligible, nearest);
                const auto& ranked = nearest.ranked();
                for (const auto& [d, i] : ranked)
                    problem.offer(int32_t(i), planCost(open[k], i, d));
                if (ranked.size() >= listed)
                    unlistedFrom[k] = int64_t(std::llround(double(ranked.back().first) * kPlanCostSteps));
            } else {
                PricedPictures<D> priced(std::numeric_limits<int64_t>::max() / 4, prices.data(), planCost, open[k],
                                         mark.data(), 1, listed);
                m_metric.collect(open[k], eligible, priced);
                auto& found = priced.found();
                const size_t keep = std::min(found.size(), listed);
                std::partial_sort(found.begin(), found.begin() + std::ptrdiff_t(keep), found.end());
                for (size_t f = 0; f < keep; ++f)
                    problem.offer(found[f].picture, found[f].cost);
                unlistedFrom[k] = 0;  // ranked by price: no bound on the cost alone
            }
            problem.addCell();
        }
        TransportResult result;
        // Prices of a sample start a share-out of every cell slower than
        // prices 0 do (measured: 12 s against 3.7 s on 307,200 cells), as
        // its finer rounds fight out their errors; those of the last round
        // over shorter lists start the next one well.
        std::vector<int64_t> start;
        for (;;) {
            // Dearer than any listed pair, so that a cell falls back only
            // where its list cannot be served, yet near enough that a price
            // war over too few listed copies ends soon.
            problem.fallbackCost = 2 * std::accumulate(problem.cost.begin(), problem.cost.end(), int64_t(0),
                                                         [](int64_t a, int64_t b) { return std::max(a, b); }) + 1;
            result = solveTransport(problem, kPlanEpsilon, start);
            const bool fallsBack = std::find(result.unlisted.begin(), result.unlisted.end(), 1) != result.unlisted.end();
            if (!fallsBack)
                start = result.price;
            // Pricing: a cell that pays more than 2 epsilon above the cost
            // plus price of an unlisted picture lists it (the best few), and
            // the share-out is made again; once none does, the bound holds
            // over all pairs.
            std::vector<std::vector<std::pair<int32_t, int64_t>>> extra(open.size());
            bool again = false;
            // what the cells could gain at most from the pictures found: a
            // bound on how far the share-out lies from the least beyond
            // its own margin
            int64_t gain = 0;
            for (size_t k = 0; k < open.size(); ++k) {
                // a cell that falls back takes the best it does not list
                const int64_t value = result.unlisted[k] ? std::numeric_limits<int64_t>::max() / 4 : result.paid[k];
                const int64_t bound = value - 2 * kPlanEpsilon;
                if (unlistedFrom[k] >= bound)
                    continue;
                ++stamp;
                for (size_t a = problem.first[k]; a < problem.first[k + 1]; ++a)
                    mark[size_t(problem.picture[a])] = stamp;
                PricedPictures<D> priced(bound, result.price.data(), planCost, open[k], mark.data(), stamp,
                                         kPlanAdded);
                m_metric.collect(open[k], eligible, priced);
                auto& found = priced.found();
                if (found.empty())
                    continue;
                const size_t keep = std::min(found.size(), kPlanAdded);
                std::partial_sort(found.begin(), found.begin() + std::ptrdiff_t(keep), found.end());
                for (size_t f = 0; f < keep; ++f)
                    extra[k].push_back({ found[f].picture, found[f].cost });
                gain += result.unlisted[k] ? result.cost : bound - found[0].value;
                again = true;
            }
            // Prices move a little every round, and each round finds a few
            // more pairs worth a step or two: once all of them together
            // could gain no more than a ten-thousandth, the rounds stop.
            if (!again || gain * kPlanGainShare < result.cost)
                break;
            problem.extend(extra);
        }
        return result;
    }

    bool rankFirstRoundLeft(size_t cell, const NeighbourPictures& neighbours)
    {
        m_slots.reset();
        m_metric.collect(cell, Eligibility{ m_use.withLimit(), neighbours }, m_slots);
        if (m_slots.filled() == 0) {
            m_slots.reset();
            m_metric.collect(cell, Eligibility{ m_use.withoutLimit(), neighbours }, m_slots);
        }
        if (m_slots.filled() == 0) {
            m_slots.reset();
            m_metric.collect(cell, Eligibility{ m_use.withoutLimit(), NeighbourPictures{} }, m_slots);
        }
        if (m_slots.filled() == 0)
            return false;
        m_slots.sort();
        m_metric.ranked(m_slots.pictures(), m_slots.filled());
        return true;
    }

    PlacementRules m_rules;
    Metric& m_metric;
    PictureUse& m_use;
    std::vector<uint8_t> m_taken;
    Slots m_slots;
};

/// Places every cell of the job (rows × cols, row by row) with the first n
/// pictures on one distance: the use-all pass when the job asks for it, then
/// the main pass, whose neighbour rule looks behind each cell. A record's
/// offsets are its picture's signature less aim, the colour the cell's
/// picture is shifted to. The use counts go into job.workingSignatures.
template <TieOrder kOrder, class Metric>
void placeAllCells(MosaicJob& job, Random& random, int n, Metric& metric, const CellColours& aim)
{
    const MosaicSettings& s = job.settings;
    const PlacementRules rules = PlacementRules::of(job);
    PictureUse use(rules, useCountsOf(job.workingSignatures, n), {});
    PlacementEngine<Metric, kOrder> engine(rules, metric, use);
    std::vector<CellSignature> sig(size_t(std::max(n, 0)));
    for (size_t i = 0; i < sig.size(); ++i)
        sig[i] = signatureAt(job.workingSignatures, i);
    const size_t cols = size_t(s.cols);
    auto put = [&](int picture, size_t cell) {
        CellPlacement& p = job.placementGrid.at(int(cell % cols), int(cell / cols));
        const CellSignature& g = sig[size_t(picture)];
        p.imageIndex = picture;
        p.redOffset = g.red - aim.red[cell];
        p.greenOffset = g.green - aim.green[cell];
        p.blueOffset = g.blue - aim.blue[cell];
        p.occupied = 1;
    };
    if (rules.useAll)
        engine.useAllPass({}, put);
    auto shown = [&](int c, int r) { return job.placementGrid.at(c, r).imageIndex; };
    // keeping copies apart looks at every placed cell, the use-all pass's
    // cells ahead included, since a copy there is as close as one behind
    auto placed = [&](int c, int r) {
        const CellPlacement& p = job.placementGrid.at(c, r);
        return p.occupied ? p.imageIndex : -1;
    };
    NearbyPictures nearby(rules.minDistance > 0 ? n : 0);
    auto neighbours = [&](size_t cell) {
        const int c = int(cell % cols), r = int(cell / cols);
        NeighbourPictures out = neighbourPictures(rules, s, c, r, kCellsBehind, shown);
        if (rules.minDistance > 0)
            nearby.mark(s, c, r, rules.minDistance, placed, out);
        return out;
    };
    if (rules.together)
        engine.followPlan(engine.planTogether(random), random, neighbours, put, [](size_t) {});
    else
        engine.mainPass(random, neighbours, put, [](size_t) {});
    for (int i = 0; i < n; ++i) {
        CellSignature g = sig[size_t(i)];
        g.useCount = int32_t(use.uses(i));
        setSignatureAt(job.workingSignatures, size_t(i), g);
    }
}

}  // namespace tsx

