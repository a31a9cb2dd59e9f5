// SPDX-License-Identifier: MIT
#include "heap.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
// Blocks below this size come from the reusable heap rather than fresh
// mappings: pictures of up to some 85 megapixels.
constexpr int kHeapBlockLimit = 256 << 20;
// Freed memory at the top of the heap that stays with the process.
constexpr int kKeptHeapBytes = 256 << 20;
}  // namespace

void KeepHeapForRun() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
  mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
#endif
}

void ReleaseHeapAfterRun() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
