#include "dynamics/solver/ContactGroups.h"

void ContactGroups::grow(int n) {
    const std::size_t size = at(n);
    parent_ = std::vector<int>(size, 0);
    groupOf_ = std::vector<int>(size, 0);
    order_ = std::vector<int>(size, 0);
    end_ = std::vector<int>(size, 0);
}

int ContactGroups::finish() {
    // Groups are numbered by their lowest contact; end_ first counts their
    // contacts, then holds where each begins and advances as its contacts are
    // placed, ending one past its last. Placing in index order keeps each group
    // ascending, which keeps the pivoting's order and tie rules within it.
    int groups = 0;
    for (int i = 0; i < count_; ++i) {
        const int r = root(i);
        groupOf_[at(i)] = r == i ? groups++ : groupOf_[at(r)];
    }
    for (int k = 0; k < groups; ++k) end_[at(k)] = 0;
    for (int i = 0; i < count_; ++i) ++end_[at(groupOf_[at(i)])];
    int begin = 0;
    for (int k = 0; k < groups; ++k) {
        const int size = end_[at(k)];
        end_[at(k)] = begin;
        begin += size;
    }
    for (int i = 0; i < count_; ++i) order_[at(end_[at(groupOf_[at(i)])]++)] = i;
    return groups;
}

int ContactGroups::single(int count) {
    for (int i = 0; i < count; ++i) order_[at(i)] = i;
    end_[0] = count;
    count_ = count;
    return 1;
}

int ContactGroups::largest(int groupCount) const {
    int most = 0;
    for (int k = 0; k < groupCount; ++k)
        if (size(k) > most) most = size(k);
    return most;
}
