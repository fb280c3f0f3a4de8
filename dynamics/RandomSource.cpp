#include "dynamics/RandomSource.h"
