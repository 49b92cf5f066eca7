/*
 * Throws the arithmetic faults and clears or tests their status flags.
 */
#include "engine/core/fpmath.h"

#include "engine/core/stypes.h"

#include <cfenv>

void RaiseZeroDivide() { throw EZeroDivide(); }
void RaiseInvalidOp() { throw EInvalidOp(); }
void RaiseOverflow() { throw EOverflow(); }

namespace {

// Must cover the faults the header's SSE test reads, or ClearFaultFlags would leave one set.
constexpr int FaultFlags = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

}  // namespace

#if !defined(__SSE2_MATH__)
bool FaultFlagsRaised() { return std::fetestexcept(FaultFlags) != 0; }
#endif

void ClearFaultFlags() { std::feclearexcept(FaultFlags); }
