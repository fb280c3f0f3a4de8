#include "dynamics/CompoundBody.h"
