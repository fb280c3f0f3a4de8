#include "dynamics/ContactSolver.h"
