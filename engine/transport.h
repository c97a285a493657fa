// The least-cost share-out of cells among pictures: every cell takes one
// picture, each picture fills at most a given number of cells, and the sum
// of the costs of the chosen (cell, picture) pairs is least.
// Each cell lists only the pictures worth looking at; the rest stand behind
// one fallback, so a share-out always exists while the pictures' upper
// numbers cover the cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsx {

struct TransportProblem {
    int pictures = 0;
    /// Per picture: the most cells it fills.
    std::vector<int64_t> upper;
    /// Cell k lists its pictures at [first[k], first[k + 1]) of picture and cost.
    std::vector<size_t> first{ 0 };
    std::vector<int32_t> picture;
    std::vector<int64_t> cost;
    /// What a cell pays to take a picture it does not list.
    int64_t fallbackCost = 0;

    size_t cells() const { return first.size() - 1; }
    void addCell() { first.push_back(picture.size()); }
    /// Lists the picture for the cell added last (call before its addCell).
    void offer(int32_t p, int64_t c)
    {
        picture.push_back(p);
        cost.push_back(c);
    }
};

struct TransportResult {
    /// Per cell its listed picture; −1 for a cell that falls back, and for
    /// all cells when no share-out exists.
    std::vector<int32_t> picture;
    /// Cells that fall back to a picture they do not list; the caller
    /// chooses it.
    std::vector<uint8_t> unlisted;
    /// The sum of the listed costs taken and the fallback cost of the rest.
    int64_t cost = 0;
    bool feasible = false;
};

/// The least-cost share-out, exactly (network simplex). Feasible false
/// when the uppers fall short of the cells.
TransportResult solveTransport(const TransportProblem& problem);

}  // namespace tsx
