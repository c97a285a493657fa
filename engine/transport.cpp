#include "engine/transport.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <utility>

namespace tsx {

void TransportProblem::extend(const std::vector<std::vector<std::pair<int32_t, int64_t>>>& extra)
{
    size_t added = 0;
    for (const auto& e : extra)
        added += e.size();
    if (added == 0)
        return;
    std::vector<size_t> newFirst(first.size(), 0);
    std::vector<int32_t> newPicture;
    std::vector<int64_t> newCost;
    newPicture.reserve(picture.size() + added);
    newCost.reserve(cost.size() + added);
    for (size_t k = 0; k < cells(); ++k) {
        newFirst[k] = newPicture.size();
        newPicture.insert(newPicture.end(), picture.begin() + std::ptrdiff_t(first[k]),
                          picture.begin() + std::ptrdiff_t(first[k + 1]));
        newCost.insert(newCost.end(), cost.begin() + std::ptrdiff_t(first[k]),
                       cost.begin() + std::ptrdiff_t(first[k + 1]));
        if (k < extra.size())
            for (const auto& [p, c] : extra[k]) {
                newPicture.push_back(p);
                newCost.push_back(c);
            }
    }
    newFirst[cells()] = newPicture.size();
    first = std::move(newFirst);
    picture = std::move(newPicture);
    cost = std::move(newCost);
}

namespace {

constexpr int64_t kNoPrice = std::numeric_limits<int64_t>::max();

// The two cheapest pictures by price, kept up to date as prices change: a
// tree of (price, picture) minima over ranges of the pictures.
class CheapestPictures {
public:
    void reset(const std::vector<int64_t>& price, const std::vector<int64_t>& upper)
    {
        m_size = 1;
        while (m_size < price.size())
            m_size *= 2;
        m_node.assign(2 * m_size, Two{});
        for (size_t j = 0; j < price.size(); ++j)
            m_node[m_size + j] = Two{ upper[j] > 0 ? price[j] : kNoPrice, int32_t(j), kNoPrice };
        for (size_t i = m_size - 1; i >= 1; --i)
            m_node[i] = join(m_node[2 * i], m_node[2 * i + 1]);
    }
    void set(size_t j, int64_t price)
    {
        size_t i = m_size + j;
        m_node[i].price = price;
        for (i /= 2; i >= 1; i /= 2)
            m_node[i] = join(m_node[2 * i], m_node[2 * i + 1]);
    }
    int32_t cheapest() const { return m_node[1].picture; }
    int64_t first() const { return m_node[1].price; }
    int64_t second() const { return m_node[1].next; }

private:
    struct Two {
        int64_t price = kNoPrice;
        int32_t picture = -1;
        int64_t next = kNoPrice;  // the cheapest of the others
    };
    static Two join(const Two& a, const Two& b)
    {
        if (a.price <= b.price)
            return { a.price, a.picture, std::min(a.next, b.price) };
        return { b.price, b.picture, std::min(b.next, a.price) };
    }
    size_t m_size = 1;
    std::vector<Two> m_node;
};

// One round of bidding at one epsilon: every cell starts unassigned, and a
// picture's copies start at its floor price.
//
// The copies no cell needs go to stand-ins, bidders to whom every copy is
// worth the same, as many as there are copies beyond the cells: with every
// copy taken, any starting prices end in a share-out within epsilon a
// bidder of the least (a picture keeping a copy for a stand-in is priced
// within epsilon of the cheapest), which is what lets a round start from
// the prices the last one ended at.
class Auction {
public:
    Auction(const TransportProblem& p) : m_p(p), m_held(size_t(p.pictures)) {}

    void run(const std::vector<int64_t>& floor, int64_t epsilon, TransportResult& out)
    {
        const size_t cells = m_p.cells(), n = size_t(m_p.pictures);
        out.picture.assign(cells, -1);
        out.unlisted.assign(cells, 0);
        out.price = floor;
        m_bid.assign(cells, 0);
        std::vector<int64_t>& price = out.price;
        for (auto& h : m_held)
            h.clear();
        int64_t copies = 0;
        for (size_t j = 0; j < n; ++j)
            copies += std::max<int64_t>(m_p.upper[j], 0);
        int64_t standIns = std::max<int64_t>(0, copies - int64_t(cells));
        m_cheapest.reset(price, m_p.upper);
        const auto lowestFirst = std::greater<Bid>();
        std::deque<int32_t> waiting;
        for (size_t k = 0; k < cells; ++k)
            waiting.push_back(int32_t(k));
        const int32_t* pic = m_p.picture.data();
        const int64_t* cost = m_p.cost.data();
        const int64_t* upper = m_p.upper.data();
        // the bidder (kStandIn for a stand-in) takes a copy of best at bid
        auto take = [&](int32_t bidder, int32_t best, int64_t bid) {
            std::vector<Bid>& h = m_held[size_t(best)];
            if (int64_t(h.size()) == upper[best]) {
                std::pop_heap(h.begin(), h.end(), lowestFirst);
                const int32_t outbid = h.back().second;
                if (outbid == kStandIn) {
                    ++standIns;
                } else {
                    out.picture[size_t(outbid)] = -1;
                    waiting.push_back(outbid);
                }
                h.back() = { bid, bidder };
            } else {
                h.push_back({ bid, bidder });
            }
            std::push_heap(h.begin(), h.end(), lowestFirst);
            if (bidder != kStandIn) {
                out.picture[size_t(bidder)] = best;
                m_bid[size_t(bidder)] = bid;
            }
            if (int64_t(h.size()) == upper[best] && price[size_t(best)] != h.front().first) {
                price[size_t(best)] = h.front().first;
                m_cheapest.set(size_t(best), price[size_t(best)]);
            }
        };
        while (!waiting.empty() || standIns > 0) {
            if (waiting.empty()) {
                // a stand-in takes the cheapest copy
                --standIns;
                const int64_t first = m_cheapest.first(), second = m_cheapest.second();
                const int64_t raise = second == kNoPrice ? 0 : second - first;
                take(kStandIn, m_cheapest.cheapest(), first + raise + epsilon);
                continue;
            }
            const int32_t k = waiting.front();
            waiting.pop_front();
            // the fallback takes any number of cells at its cost, price 0
            int32_t best = -1;
            int64_t first = m_p.fallbackCost, second = std::numeric_limits<int64_t>::max();
            for (size_t a = m_p.first[size_t(k)]; a < m_p.first[size_t(k) + 1]; ++a) {
                const int32_t j = pic[a];
                if (upper[j] <= 0)
                    continue;
                const int64_t v = cost[a] + price[size_t(j)];
                if (v < first) {
                    second = first;
                    first = v;
                    best = j;
                } else if (v < second) {
                    second = v;
                }
            }
            if (best < 0) {
                out.unlisted[size_t(k)] = 1;
                continue;
            }
            take(k, best, price[size_t(best)] + (second - first) + epsilon);
        }
    }

    /// Per picture whether a copy is left to a stand-in or to nobody.
    bool spare(size_t j) const
    {
        const auto& h = m_held[j];
        return int64_t(h.size()) < m_p.upper[j] ||
               std::any_of(h.begin(), h.end(), [](const Bid& b) { return b.second == kStandIn; });
    }
    /// What the cell bid for its picture.
    int64_t bid(size_t k) const { return m_bid[k]; }

private:
    using Bid = std::pair<int64_t, int32_t>;  // amount, cell
    static constexpr int32_t kStandIn = -1;
    const TransportProblem& m_p;
    std::vector<std::vector<Bid>> m_held;
    std::vector<int64_t> m_bid;
    CheapestPictures m_cheapest;
};

}  // namespace

// An auction in which cells bid for pictures and a picture holds its `upper`
// highest bids. Why an auction of our own and not a general min-cost flow
// solver: the share-out has a few thousand pictures against up to hundreds of
// thousands of cells, so there are only as many prices as pictures and a
// cell's bid reads a short list; the network simplex took 110 s and 0.9 GB on
// 307,200 cells × 26 pairs. LEMON's cost scaling does not build as C++20.
//
// A picture's price is the lowest bid it holds once every copy is taken, and
// its floor while a copy is left. A cell bids for its least cost plus price,
// by as much as the next best picture (the fallback included) trails it, plus
// epsilon; a full picture gives up its lowest bid, whose bidder bids again.
// Epsilon is scaled down from a large start, each round starting from the
// prices the last ended at: a round at a small epsilon from prices 0 fights
// long price wars of epsilon steps. Prices given to start from (those of a
// share-out of fewer cells, or of shorter lists) skip the coarse rounds.
//
// The prices told are those above the cheapest picture's, and 0 for a picture
// with a copy to spare: every cell then pays within 2 epsilon of its best,
// which bounds the total at cells × 2 epsilon above the least. A share-out
// where cells fall back only tells the caller what to list.
TransportResult solveTransport(const TransportProblem& p, int64_t epsilon, const std::vector<int64_t>& start)
{
    const size_t n = size_t(p.pictures), cells = p.cells();
    epsilon = std::max<int64_t>(epsilon, 1);
    int64_t dearest = 0;
    for (int64_t c : p.cost)
        dearest = std::max(dearest, c);
    Auction auction(p);
    TransportResult out;
    // prices near the end need no round at the start's coarse epsilon
    const bool warm = start.size() == n;
    std::vector<int64_t> floor = warm ? start : std::vector<int64_t>(n, 0);
    for (int64_t e = std::max(epsilon, dearest / (warm ? 80 : 16));; e = std::max(epsilon, e / 5)) {
        auction.run(floor, e, out);
        // where cells fall back the prices only tell what to list, and finer
        // rounds would fight a long war up to the fallback's cost
        if (e == epsilon || std::find(out.unlisted.begin(), out.unlisted.end(), 1) != out.unlisted.end())
            break;
        floor = out.price;
    }
    int64_t cheapest = kNoPrice;
    for (size_t j = 0; j < n; ++j)
        if (p.upper[j] > 0)
            cheapest = std::min(cheapest, out.price[j]);
    for (size_t j = 0; j < n; ++j)
        out.price[j] = p.upper[j] <= 0 ? p.fallbackCost : auction.spare(j) ? 0 : out.price[j] - cheapest;
    out.paid.assign(cells, 0);
    out.cost = 0;
    for (size_t k = 0; k < cells; ++k) {
        if (out.unlisted[k]) {
            out.cost += p.fallbackCost;
            out.paid[k] = p.fallbackCost;
            continue;
        }
        for (size_t a = p.first[k]; a < p.first[k + 1]; ++a)
            if (p.picture[a] == out.picture[k]) {
                out.cost += p.cost[a];
                out.paid[k] = p.cost[a] + std::max(auction.bid(k) - cheapest, out.price[size_t(out.picture[k])]);
                break;
            }
    }
    return out;
}

}  // namespace tsx
