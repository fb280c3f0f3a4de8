#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "world/BodyPair.h"

// An ordered set of body pairs kept in a vector: pairs are gathered with add(),
// then seal() sorts them and drops duplicates. Lookups and iteration are valid
// after seal(). clear() keeps the storage, so a step that finds no more pairs
// than an earlier one allocates nothing.
//
// One step can pair far more bodies than any other: in the first, a compound
// body has no box yet (its box is unbounded until it first moves) and pairs with
// every body. seal() then gives back storage that is more than spareFactor times
// what the pairs use, keeping twice that, so such a spike is not held for the
// rest of the run while ordinary steps, whose pair counts vary far less, still
// allocate nothing.
class PairSet {
public:
    // Storage is given back only beyond spareFactor x the pairs plus spareRoom.
    static constexpr std::size_t spareFactor = 8;
    static constexpr std::size_t spareRoom = 1024;

    void clear() { pairs.clear(); }
    void add(const BodyPair& pair) { pairs.push_back(pair); }
    void seal() {
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        if (pairs.capacity() > spareFactor * pairs.size() + spareRoom) {
            std::vector<BodyPair> kept;
            kept.reserve(2 * pairs.size() + spareRoom / 4);
            kept.assign(pairs.begin(), pairs.end());
            pairs.swap(kept);
        }
    }
    // Pairs the storage can hold without growing.
    std::size_t capacity() const { return pairs.capacity(); }
    bool contains(const BodyPair& pair) const {
        return std::binary_search(pairs.begin(), pairs.end(), pair);
    }
    std::size_t size() const { return pairs.size(); }
    bool empty() const { return pairs.empty(); }
    auto begin() const { return pairs.begin(); }
    auto end() const { return pairs.end(); }

private:
    std::vector<BodyPair> pairs;
};
