#include "dynamics/solver/ContactGroups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

using Joins = std::vector<std::pair<int, int>>;
using Groups = std::vector<std::vector<int>>;

// The groups as found: each group's contacts in the listed order.
Groups listed(const ContactGroups& found, int groupCount) {
    Groups groups;
    for (int k = 0; k < groupCount; ++k)
        groups.emplace_back(found.members(k), found.members(k) + found.size(k));
    return groups;
}

Groups search(ContactGroups& groups, int count, const Joins& joins) {
    groups.begin(count);
    for (const auto& [i, j] : joins) groups.join(i, j);
    return listed(groups, groups.finish());
}

// The dense rows report couplings row by row over every column, the sparse rows
// only their non-zero entries: the listing, which the pivoting follows, must not
// depend on which couplings come in which order or which way round.
TEST(ContactGroupsTest, ListingDependsOnlyOnTheGroupsNotOnTheJoinOrder) {
    struct Case {
        int count;
        Joins joins;
        Groups expected;
    };
    const Case cases[] = {
        {5, {{4, 1}, {3, 0}}, {{0, 3}, {1, 4}, {2}}},
        {6, {{5, 4}, {4, 3}, {3, 2}, {2, 1}, {1, 0}}, {{0, 1, 2, 3, 4, 5}}},  // a chain
        {6, {{0, 5}, {2, 4}, {4, 5}}, {{0, 2, 4, 5}, {1}, {3}}},  // joined through the last
        {7, {{6, 3}, {5, 1}, {3, 1}, {4, 2}}, {{0}, {1, 3, 5, 6}, {2, 4}}},
        {4, {{1, 1}, {2, 2}}, {{0}, {1}, {2}, {3}}},  // a contact with itself couples nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        ContactGroups groups;
        groups.grow(c.count);
        std::vector<std::size_t> order(c.joins.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        do {
            for (unsigned swaps = 0; swaps < (1u << order.size()); ++swaps) {
                Joins joins;
                for (std::size_t k = 0; k < order.size(); ++k) {
                    auto [i, j] = c.joins[order[k]];
                    if (swaps & (1u << k)) std::swap(i, j);
                    joins.emplace_back(i, j);
                }
                ASSERT_EQ(search(groups, c.count, joins), c.expected);
                for (std::size_t k = 0; k < c.expected.size(); ++k)
                    for (int contact : c.expected[k]) ASSERT_EQ(groups.groupOf(contact), static_cast<int>(k));
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(ContactGroupsTest, ASearchLeavesNothingBehindForTheNext) {
    ContactGroups groups;
    groups.grow(6);
    EXPECT_EQ(search(groups, 6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}), (Groups{{0, 1, 2, 3, 4, 5}}));
    EXPECT_EQ(groups.largest(1), 6);
    // Fewer contacts, none coupled: the links and ends of the last search are gone.
    EXPECT_EQ(search(groups, 4, {}), (Groups{{0}, {1}, {2}, {3}}));
    EXPECT_EQ(groups.largest(4), 1);
    EXPECT_EQ(groups.largest(0), 0);
    // All contacts as one group, as the literal method pivots them.
    EXPECT_EQ(groups.single(5), 1);
    EXPECT_EQ(listed(groups, 1), (Groups{{0, 1, 2, 3, 4}}));
    EXPECT_EQ(search(groups, 3, {{2, 0}}), (Groups{{0, 2}, {1}}));
}

}  // namespace
