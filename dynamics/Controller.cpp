#include "dynamics/Controller.h"
