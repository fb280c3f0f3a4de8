/*
 * Builds each body's side of a contact with its arm crossed with the normal, enters sides in their
 * bodies' contact lists, and records pairs in the contact list.
 */
#include "dynamics/Contact.h"

#include "bodies/Body.h"

// With arm (2, 0) and normal (0, 1), armCrossNormal is 2 * 1 - 0 * 0 = 2; sign is not applied to
// it.
BodyContact::BodyContact(Unattached, Body& body, int sign, const Vec2& arm, const Vec2& normal, int sensor)
    : sign(sign), kind(PointContact), arm(arm), normal(normal), armCrossNormal(arm.x * normal.y - arm.y * normal.x),
      sensor(sensor), sensorEnd(-1), body(&body) {}

BodyContact::BodyContact(Unattached, Body& body, int sign, const Vec2& arm, const Vec2& normal, int sensor,
                         int sensorEnd)
    : sign(sign), kind(EdgeContact), arm(arm), normal(normal), armCrossNormal(arm.x * normal.y - arm.y * normal.x),
      sensor(sensor), sensorEnd(sensorEnd), body(&body) {}

BodyContact::BodyContact(Body& body, int sign, const Vec2& arm, const Vec2& normal, int sensor)
    : BodyContact(Unattached{}, body, sign, arm, normal, sensor) {
    join();
}

BodyContact::BodyContact(Body& body, int sign, const Vec2& arm, const Vec2& normal, int sensor, int sensorEnd)
    : BodyContact(Unattached{}, body, sign, arm, normal, sensor, sensorEnd) {
    join();
}

// Picks up changes to arm or normal since construction, unlike join(); a side already listed would
// be entered twice.
void BodyContact::attach() {
    armCrossNormal = arm.x * normal.y - arm.y * normal.x;
    body->contacts.push_back(this);
}

void BodyContact::join() { body->contacts.push_back(this); }

// Only pointers are stored, so growth of the list does not move the sides.
void addContact(ContactList& list, BodyContact* first, BodyContact* second, double overlap) {
    Contact c;
    c.first = first;
    c.second = second;
    c.overlap = overlap;
    list.push_back(c);
}
