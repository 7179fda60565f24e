#include "memory_policy.h"

#include <cstdlib> // names the C library (__GLIBC__)

#ifdef __GLIBC__
#include <malloc.h>
#endif

void MemoryPolicy::forStartUp()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 1);
#endif
}

void MemoryPolicy::forWork()
{
#ifdef __GLIBC__
    // 32 MiB is the largest bound the allocator takes on a 64-bit system.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}
