#include "bodies/Ball.h"
