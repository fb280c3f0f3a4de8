#include "dynamics/RandomController.h"
