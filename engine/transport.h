// The least-cost share-out of cells among pictures: every cell takes one
// picture, each picture fills at most a given number of cells, and the sum
// of the costs of the chosen (cell, picture) pairs is least, to within a
// margin the caller chooses.
// Each cell lists only the pictures worth looking at; the rest stand behind
// one fallback, so a share-out always exists. The caller learns from the
// prices which unlisted pictures a cell should have listed (priceOut) and
// lists them for the next round.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsx {

struct TransportProblem {
    int pictures = 0;
    /// Per picture: the most cells it fills.
    std::vector<int64_t> upper;
    /// Cell k lists its pictures at [first[k], first[k + 1]) of picture and
    /// cost; a picture at most once per cell.
    std::vector<size_t> first{ 0 };
    std::vector<int32_t> picture;
    std::vector<int64_t> cost;
    /// What a cell pays to take a picture it does not list: more than any
    /// listed or unlisted pair, so that a cell falls back only where its list
    /// cannot be served.
    int64_t fallbackCost = 0;

    size_t cells() const { return first.size() - 1; }
    void addCell() { first.push_back(picture.size()); }
    /// Lists the picture for the cell added last (call before its addCell).
    void offer(int32_t p, int64_t c)
    {
        picture.push_back(p);
        cost.push_back(c);
    }
    /// Lists more pictures for some cells: extra[k] for cell k (empty: none).
    void extend(const std::vector<std::vector<std::pair<int32_t, int64_t>>>& extra);
};

struct TransportResult {
    /// Per cell its listed picture; −1 for a cell that falls back.
    std::vector<int32_t> picture;
    /// Cells that fall back to a picture they do not list.
    std::vector<uint8_t> unlisted;
    /// Per picture the price the share-out ended at: 0 for a picture with a
    /// copy to spare. No cell pays more than 2 epsilon above the cost plus
    /// price of another picture of its list.
    std::vector<int64_t> price;
    /// Per cell what it pays: its pair's cost and the price it bid, never
    /// less than cost plus its picture's price (empty where cells fall back).
    std::vector<int64_t> paid;
    /// The sum of the listed costs taken and the fallback cost of the rest.
    int64_t cost = 0;
};

/// A share-out. Where no cell falls back, its total cost is at most cells ×
/// 2 epsilon above the least over the listed pairs (epsilon ≥ 1), and above
/// the least over all pairs when no cell pays more than 2 epsilon above what
/// an unlisted picture at the result's price would cost it. start: per
/// picture a price to start from (empty: none), which only saves time.
TransportResult solveTransport(const TransportProblem& problem, int64_t epsilon,
                               const std::vector<int64_t>& start = {});

}  // namespace tsx
