#include "numerics/integrator.h"
