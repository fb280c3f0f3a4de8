#include "bodies/Border.h"
