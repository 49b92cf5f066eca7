#include "engine/low/c.h"
