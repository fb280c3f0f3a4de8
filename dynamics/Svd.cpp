#include "dynamics/Svd.h"
