// Every allocation of the engine test program is counted, so that a test can show that a routine
// allocates nothing.
#pragma once

#include <cstddef>

std::size_t AllocationCount();
