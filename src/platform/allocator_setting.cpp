#include "allocator_setting.h"

#include <cstdlib> // names the C library (__GLIBC__)

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void AllocatorSetting::keepLargeBlocks()
{
#if defined(__GLIBC__)
    // Blocks up to 1 GiB come from the heap, not each from a mapping of its own that its release unmaps; up to
    // 1 GiB free at the heap's top stays mapped for what comes next.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}
