#include "dynamics/Spring.h"
