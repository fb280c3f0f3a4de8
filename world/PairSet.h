#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

    void clear() {
        gathered.clear();
        pairs.clear();
    }
    void add(const BodyPair& pair) { gathered.push_back({keyOf(pair), pair}); }
    void seal() {
        // Sorting by a key read once per pair, rather than through the bodies at
        // every comparison, keeps the sort in the cache in a large world. The key
        // orders as the pairs do.
        std::sort(gathered.begin(), gathered.end(),
                  [](const Gathered& a, const Gathered& b) { return a.key < b.key; });
        pairs.clear();
        for (const Gathered& g : gathered)
            if (pairs.empty() || !(pairs.back() == g.pair)) pairs.push_back(g.pair);
        gathered.clear();
        giveBackSpare(gathered, pairs.size());
        giveBackSpare(pairs, pairs.size());
    }
    // Pairs the storage can hold without growing.
    std::size_t capacity() const { return std::min(gathered.capacity(), pairs.capacity()); }
    bool contains(const BodyPair& pair) const {
        return std::binary_search(pairs.begin(), pairs.end(), pair);
    }
    std::size_t size() const { return pairs.size(); }
    bool empty() const { return pairs.empty(); }
    auto begin() const { return pairs.begin(); }
    auto end() const { return pairs.end(); }

private:
    struct Gathered {
        std::uint64_t key;
        BodyPair pair;
    };

    // Registration indices in the high and low halves, shifted so that the
    // unsigned order is the signed one.
    static std::uint64_t keyOf(const BodyPair& pair) {
        const auto half = [](int index) { return std::uint64_t(std::uint32_t(index) ^ 0x80000000u); };
        return half(pair.first->registrationIndex) << 32 | half(pair.second->registrationIndex);
    }

    template <typename T>
    static void giveBackSpare(std::vector<T>& v, std::size_t used) {
        if (v.capacity() <= spareFactor * used + spareRoom) return;
        std::vector<T> kept;
        kept.reserve(2 * used + spareRoom / 4);
        kept.assign(v.begin(), v.end());
        v.swap(kept);
    }

    std::vector<Gathered> gathered;  // as added, then sorted by key
    std::vector<BodyPair> pairs;     // sorted, without duplicates
};
