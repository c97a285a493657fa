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

// One round of bidding at one epsilon: every cell starts unassigned, and a
// picture's copies start at its floor price.
class Auction {
public:
    Auction(const TransportProblem& p) : m_p(p), m_held(size_t(p.pictures)) {}

    void run(const std::vector<int64_t>& floor, int64_t epsilon, TransportResult& out)
    {
        const size_t cells = m_p.cells();
        out.picture.assign(cells, -1);
        out.unlisted.assign(cells, 0);
        out.price = floor;
        std::vector<int64_t>& price = out.price;
        for (auto& h : m_held)
            h.clear();
        const auto lowestFirst = std::greater<Bid>();
        std::deque<int32_t> waiting;
        for (size_t k = 0; k < cells; ++k)
            waiting.push_back(int32_t(k));
        const int32_t* pic = m_p.picture.data();
        const int64_t* cost = m_p.cost.data();
        const int64_t* upper = m_p.upper.data();
        while (!waiting.empty()) {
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
            const int64_t bid = price[size_t(best)] + (second - first) + epsilon;
            std::vector<Bid>& h = m_held[size_t(best)];
            if (int64_t(h.size()) == upper[best]) {
                std::pop_heap(h.begin(), h.end(), lowestFirst);
                const int32_t outbid = h.back().second;
                out.picture[size_t(outbid)] = -1;
                waiting.push_back(outbid);
                h.back() = { bid, k };
            } else {
                h.push_back({ bid, k });
            }
            std::push_heap(h.begin(), h.end(), lowestFirst);
            out.picture[size_t(k)] = best;
            if (int64_t(h.size()) == upper[best])
                price[size_t(best)] = h.front().first;
        }
    }
    bool full(size_t j) const { return int64_t(m_held[j].size()) >= m_p.upper[j]; }

private:
    using Bid = std::pair<int64_t, int32_t>;  // amount, cell
    const TransportProblem& m_p;
    std::vector<std::vector<Bid>> m_held;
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
// epsilon; a full picture gives up its lowest bid, whose cell bids again.
// Every cell's cost plus price stays within epsilon of its best; where every
// picture with a copy to spare is priced 0 that bounds the total at cells ×
// epsilon above the least.
//
// Epsilon is scaled down from a large start, each round starting from the
// prices the last ended at: a round at a small epsilon from prices 0 fights
// long price wars of epsilon steps (minutes on 19,200 cells). Keeping the
// prices breaks the bound where a picture ends a round with a copy to spare
// and a price above 0 (an earlier auction lost 12 % so); those are brought to
// 0 and the last round is made again, and if that does not settle it, the
// last round runs from prices 0, which always does. A share-out where cells
// fall back is not repaired: it only tells the caller what to list, and the
// repair costs most where lists fall short.
TransportResult solveTransport(const TransportProblem& p, int64_t epsilon)
{
    const size_t n = size_t(p.pictures);
    epsilon = std::max<int64_t>(epsilon, 1);
    int64_t dearest = 0;
    for (int64_t c : p.cost)
        dearest = std::max(dearest, c);
    Auction auction(p);
    TransportResult out;
    std::vector<int64_t> floor(n, 0);
    for (int64_t e = std::max(epsilon, dearest / 16);; e = std::max(epsilon, e / 5)) {
        auction.run(floor, e, out);
        for (size_t j = 0; j < n; ++j)
            floor[j] = auction.full(j) ? out.price[j] : 0;
        if (e == epsilon)
            break;
    }
    const bool fallsBack = std::find(out.unlisted.begin(), out.unlisted.end(), 1) != out.unlisted.end();
    for (int repair = 0; !fallsBack; ++repair) {
        bool spare = false;
        for (size_t j = 0; j < n; ++j)
            if (!auction.full(j) && out.price[j] > 0) {
                spare = true;
                floor[j] = 0;
            }
        if (!spare)
            break;
        if (repair == 3)
            floor.assign(n, 0);
        auction.run(floor, epsilon, out);
    }
    const size_t cells = p.cells();
    out.cost = 0;
    for (size_t k = 0; k < cells; ++k) {
        if (out.unlisted[k]) {
            out.cost += p.fallbackCost;
            continue;
        }
        for (size_t a = p.first[k]; a < p.first[k + 1]; ++a)
            if (p.picture[a] == out.picture[k]) {
                out.cost += p.cost[a];
                break;
            }
    }
    return out;
}

}  // namespace tsx
