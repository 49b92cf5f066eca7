/*
 * Throws one kind of floating-point error from each function, never returning normally.
 */
#include "core/fpmath.h"

#include "core/stypes.h"

void RaiseZeroDivide() { throw EZeroDivide(); }
void RaiseInvalidOp() { throw EInvalidOp(); }
void RaiseOverflow() { throw EOverflow(); }
