// The counting replacement of the global allocation functions. It lives in a file of its own: where
// the tests can see it, the compiler inlines it and mistakes the malloc/free pair for a mismatch.
#include "engine/model/allocations.h"

#include <cstdlib>
#include <new>

namespace {
std::size_t allocationCount = 0;
}

std::size_t AllocationCount() { return allocationCount; }

void* operator new(std::size_t size)
{
    ++allocationCount;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
