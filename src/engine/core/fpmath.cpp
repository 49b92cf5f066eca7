#include "engine/core/fpmath.h"

#include "engine/core/stypes.h"

void RaiseZeroDivide() { throw EZeroDivide(); }
void RaiseInvalidOp() { throw EInvalidOp(); }
void RaiseOverflow() { throw EOverflow(); }
