#include "dynamics/ContactSideArena.h"

void ContactSideArena::clear() {
    // Every slot holds exactly a BodyContact, so the destructor is named rather
    // than looked up: it does nothing, and the loop costs no pass over the sides.
    for (std::size_t i = 0; i < used; ++i) at(i)->BodyContact::~BodyContact();
    used = 0;
}
