#include "engine/high/b.h"
