#pragma once

#include <cstddef>
#include <vector>

// Splits the contacts of one solve into groups that can be pivoted apart: a
// union-find over the couplings the caller reports (contacts i and j are coupled
// where A has a non-zero entry between them, that is, where they share a body
// that moves). The dense methods report couplings from the dense rows, the group
// method from the sparse rows; both use this one search.
//
// The result depends on the groups alone, never on the order of the joins: a
// group's root is always its lowest contact, groups are numbered by their lowest
// contact, and each group lists its contacts ascending. The pivoting's order and
// tie rules follow that listing, so every solve method must see the same one.
//
// Owned by the contact solver and used from within the world step only. Memory
// grows only in grow().
class ContactGroups {
public:
    // Replaces the arrays by ones for exactly n contacts.
    void grow(int n);

    // Starts a search over the first count contacts (count <= the grown size),
    // each a group of its own.
    void begin(int count) {
        for (int i = 0; i < count; ++i) parent_[at(i)] = i;
        count_ = count;
    }
    // Puts contacts i and j into one group. Inline: called once per entry of A.
    void join(int i, int j) {
        const int a = root(i);
        const int b = root(j);
        // The lower root wins, so that a root is its group's lowest contact.
        if (a < b)
            parent_[at(b)] = a;
        else if (b < a)
            parent_[at(a)] = b;
    }
    // Numbers the groups and lists their contacts; returns the number of groups.
    int finish();
    // All count contacts as one group (count > 0); returns 1.
    int single(int count);

    // Group k's contacts, ascending, and how many there are (k below finish()'s result).
    const int* members(int k) const { return order_.data() + (k == 0 ? 0 : end_[at(k - 1)]); }
    int size(int k) const { return end_[at(k)] - (k == 0 ? 0 : end_[at(k - 1)]); }
    // The group of contact i (after finish()).
    int groupOf(int i) const { return groupOf_[at(i)]; }
    // Contacts of the largest of the first groupCount groups; 0 for none.
    int largest(int groupCount) const;

private:
    static std::size_t at(int i) { return static_cast<std::size_t>(i); }

    // The root of i's tree: its group's lowest contact so far.
    int root(int i) {
        while (parent_[at(i)] != i) {
            // Path halving keeps the trees flat.
            parent_[at(i)] = parent_[at(parent_[at(i)])];
            i = parent_[at(i)];
        }
        return i;
    }

    std::vector<int> parent_;   // union-find links
    std::vector<int> groupOf_;  // group number per contact
    // The contacts group by group; group k ends before end_[k] and begins at
    // end_[k - 1] (0 for the first).
    std::vector<int> order_;
    std::vector<int> end_;
    int count_ = 0;  // contacts of the current search
};
