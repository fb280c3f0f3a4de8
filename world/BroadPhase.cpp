#include "world/World.h"
