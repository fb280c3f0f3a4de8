#include "world/DemoWorld.h"
