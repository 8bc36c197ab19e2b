#include "heap_settings.h"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kestalunid {

void settleHeapForLongRuns()
{
#if defined(__GLIBC__)
    // Large blocks (the offline copy's text, its sealed form, decoded pictures) come from their
    // own mappings and go back to the system when freed. By default glibc raises that limit
    // after the first large block is freed (up to 32 MiB), after which such blocks stay in the
    // heap: on the chat list with 200 chats that kept about 35 MiB that nothing used.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

} // namespace kestalunid
