#include "dynamics/ContactSideArena.h"

void ContactSideArena::clear() {
    for (std::size_t i = 0; i < used; ++i) at(i)->~BodyContact();
    used = 0;
}
