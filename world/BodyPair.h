#pragma once

#include <compare>

#include "bodies/Body.h"

// Two distinct top-level bodies, ordered so that the one added to the world
// first comes first. Pairs order by first body, then second. Registration order
// rather than addresses keeps the contact order, and so the solver's results,
// the same from run to run.
struct BodyPair {
    Body* first;
    Body* second;

    BodyPair(Body* a, Body* b) {
        if (b->registrationIndex < a->registrationIndex) {
            first = b;
            second = a;
        } else {
            first = a;
            second = b;
        }
    }

    friend bool operator==(const BodyPair& p, const BodyPair& q) {
        return p.first == q.first && p.second == q.second;
    }
    friend bool operator<(const BodyPair& p, const BodyPair& q) {
        if (p.first->registrationIndex != q.first->registrationIndex)
            return p.first->registrationIndex < q.first->registrationIndex;
        return p.second->registrationIndex < q.second->registrationIndex;
    }
};
