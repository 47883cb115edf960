// Large blocks in huge pages.
#include "json/detail/LargeBlocks.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace brakolin::detail {

void* AllocateLarge(size_t Size) {
  // From the heap, unlike the pool's slabs, which are kept for good and mapped apart: a freed block
  // goes back to the heap, whose later small allocations then reuse its pages already touched.
  // Whole huge pages, on their border, so that the advice below covers every byte.
  Size = (Size + LargeBlockFrom - 1) / LargeBlockFrom * LargeBlockFrom;
  void* P = std::aligned_alloc(LargeBlockFrom, Size);
  if (!P) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(P, Size, MADV_HUGEPAGE);
#endif
  return P;
}

void FreeLarge(void* P) noexcept { std::free(P); }

}  // namespace brakolin::detail
