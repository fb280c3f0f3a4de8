#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "world/BodyPair.h"

// An ordered set of body pairs kept in a vector: pairs are gathered with add(),
// then seal() sorts them and drops duplicates. Lookups and iteration are valid
// after seal(). clear() keeps the storage, so a step that finds no more pairs
// than an earlier one allocates nothing.
class PairSet {
public:
    void clear() { pairs.clear(); }
    void add(const BodyPair& pair) { pairs.push_back(pair); }
    void seal() {
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    }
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
