// The exact least-cost share-out by LEMON's network simplex, the reference
// the share-out of placement is measured against. The tests alone use it.
#pragma once

#include <numeric>

#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include "engine/transport.h"

namespace tsx::test {

/// A cost of −1 when the uppers fall short of the cells.
inline TransportResult exactTransport(const TransportProblem& p)
{
    using Graph = lemon::SmartDigraph;
    using Simplex = lemon::NetworkSimplex<Graph, int64_t, int64_t>;
    const size_t cells = p.cells();
    TransportResult out;
    out.picture.assign(cells, -1);
    out.unlisted.assign(cells, 0);
    if (std::accumulate(p.upper.begin(), p.upper.end(), int64_t(0)) < int64_t(cells)) {
        out.cost = -1;
        return out;
    }
    // cells, then pictures, then the fallback hub and the sink
    Graph g;
    const size_t pictureBase = cells, hub = cells + size_t(p.pictures), sink = hub + 1;
    for (size_t k = 0; k <= sink; ++k)
        g.addNode();
    auto node = [&](size_t k) { return g.nodeFromId(int(k)); };
    Graph::ArcMap<int64_t> upper(g), cost(g);
    Graph::NodeMap<int64_t> supply(g, 0);
    // listed pairs first, in order, so arc id a is listed pair a
    for (size_t k = 0; k < cells; ++k) {
        for (size_t a = p.first[k]; a < p.first[k + 1]; ++a) {
            const Graph::Arc arc = g.addArc(node(k), node(pictureBase + size_t(p.picture[a])));
            upper[arc] = 1;
            cost[arc] = p.cost[a];
        }
        supply[node(k)] = 1;
    }
    std::vector<Graph::Arc> toHub(cells);
    for (size_t k = 0; k < cells; ++k) {
        toHub[k] = g.addArc(node(k), node(hub));
        upper[toHub[k]] = 1;
        cost[toHub[k]] = p.fallbackCost;
    }
    std::vector<Graph::Arc> fromHub(size_t(p.pictures));
    for (int i = 0; i < p.pictures; ++i) {
        fromHub[size_t(i)] = g.addArc(node(hub), node(pictureBase + size_t(i)));
        upper[fromHub[size_t(i)]] = int64_t(cells);
        cost[fromHub[size_t(i)]] = 0;
        const Graph::Arc toSink = g.addArc(node(pictureBase + size_t(i)), node(sink));
        upper[toSink] = p.upper[size_t(i)];
        cost[toSink] = 0;
    }
    supply[node(sink)] = -int64_t(cells);
    Simplex simplex(g);
    simplex.upperMap(upper).costMap(cost).supplyMap(supply);
    if (simplex.run() != Simplex::OPTIMAL) {
        out.cost = -1;
        return out;
    }
    for (size_t k = 0; k < cells; ++k) {
        for (size_t a = p.first[k]; a < p.first[k + 1]; ++a)
            if (simplex.flow(g.arcFromId(int(a))) > 0) {
                out.picture[k] = p.picture[a];
                out.cost += p.cost[a];
            }
        if (simplex.flow(toHub[k]) > 0) {
            out.unlisted[k] = 1;
            out.cost += p.fallbackCost;
        }
    }
    return out;
}

}  // namespace tsx::test
