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
// The library's nothrow form (std::stable_sort's buffer) must come from malloc as well, or the
// replaced delete would free what another allocator gave.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocationCount;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
