#include "bodies/Capsule.h"
