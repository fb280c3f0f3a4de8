#include "dynamics/Creature.h"
