#pragma once

// The program's one setting of the C library's allocator, made as the program starts.
namespace AllocatorSetting {
// Large blocks are taken from the heap and stay with the process once freed, up to a bound: a long ticket's reread
// then reuses the pages of the one before, where the system would otherwise map and clear every large block of it
// afresh (some 16,000 pages a reread of a ticket of 100,000 lines). Nothing where the C library is not glibc.
void keepLargeBlocks();
} // namespace AllocatorSetting
