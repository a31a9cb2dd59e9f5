// SPDX-License-Identifier: MIT
#include "common/picture.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
// Huge pages on x86-64 Linux are 2 MiB; below a few of them there is nothing
// to gain.
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
constexpr size_t kHugePageMinimum = 4 * kHugePage;

// Asks for huge pages over the whole huge pages inside [data, data + size),
// before the memory is first touched. Only advice: where it is refused or
// unsupported, the memory works as before.
void AdviseHugePages(uint8_t* data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (size < kHugePageMinimum) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}
}  // namespace

void SizePictureStorage(std::vector<uint8_t>& bytes, size_t size) {
  if (bytes.capacity() < size) {
    std::vector<uint8_t>().swap(bytes);  // the old block goes before the new one comes
    bytes.reserve(size);
    AdviseHugePages(bytes.data(), size);
  }
  bytes.resize(size);
}
