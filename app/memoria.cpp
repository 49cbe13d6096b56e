#include "memoria.h"

// Any C library header names the library (__GLIBC__).
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace memoria {

void conservarLoLiberado() {
#if defined(__GLIBC__)
    // The free memory at the top of the heap is trimmed only past 512 MiB, and blocks below 32 MiB
    // (glibc's largest threshold) come from the heap instead of a mapping of their own.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
}

} // namespace memoria
