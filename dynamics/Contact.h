#pragma once

#include <vector>

#include "bodies/Vec2.h"

class Body;

inline constexpr int PointContact = 0;
inline constexpr int EdgeContact = 1;

// One body's side of a contact, in that body's `contacts` list for one step.
// Owned by the body, or by a world's side arena when made there (inArena): the
// shape tests of bodies in a world make their sides in the world's arena.
class BodyContact {
public:
    int sign;               // +1 on the first body of the contact, -1 on the second
    int kind;               // PointContact or EdgeContact
    Vec2 arm;               // contact point relative to body->position, world axes
    Vec2 normal;            // unit normal, from the second body towards the first
    double armCrossNormal;  // cross(arm, normal), computed on construction (and again by attach())
    int sensor;             // touch sensor of `body` at the point; -1 for none
    int sensorEnd;          // edge contacts only: sensor at the other end of the run
    Body* body;             // not owned
    double force = 0.0;     // copy of the contact's solved force
    int index = 0;          // copy of the contact's row number
    bool inArena = false;   // set by ContactSideArena, which then owns the side; the body does not delete it

    // Point side. Attaches itself to body.contacts, which then owns it (made with new).
    BodyContact(Body& body, int sign, const Vec2& arm, const Vec2& normal, int sensor);
    // Edge side: the force is spread over the sensors from `sensor` to `sensorEnd`.
    BodyContact(Body& body, int sign, const Vec2& arm, const Vec2& normal, int sensor, int sensorEnd);
    // The same sides, not yet in body.contacts: a collision test on a helper
    // thread makes them so, and the world joins them to their bodies
    // afterwards, in the order one thread would have attached them.
    struct Unattached {};
    BodyContact(Unattached, Body& body, int sign, const Vec2& arm, const Vec2& normal, int sensor);
    BodyContact(Unattached, Body& body, int sign, const Vec2& arm, const Vec2& normal, int sensor, int sensorEnd);
    BodyContact(const BodyContact&) = delete;
    BodyContact& operator=(const BodyContact&) = delete;
    virtual ~BodyContact() = default;

    // Computes armCrossNormal and appends this side to its body's contacts.
    void attach();
    // Appends an Unattached side to its body's contacts.
    void join();
};

// One contact point between two bodies, held by value in the world's contact list.
// It refers to its sides without owning them; it lives for one step.
struct Contact {
    BodyContact* first = nullptr;   // side with sign +1
    BodyContact* second = nullptr;  // side with sign -1; null when only the first body is involved
    double force = 0.0;             // solved normal force, penalty included
    double overlap = 0.0;           // interpenetration measure from the collision test, >= 0
    int index = 0;                  // row in the solver's problem
};

using ContactList = std::vector<Contact>;

// Appends the contact between two freshly created sides to the list, with force 0 and index 0.
void addContact(ContactList& list, BodyContact* first, BodyContact* second, double overlap);
