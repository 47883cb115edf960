// Large blocks in huge pages.
#include "json/detail/LargeBlocks.h"

#include "platform/Platform.h"

namespace brakolin::detail {

void* AllocateLarge(size_t Size) {
  // From the heap, unlike the pool's slabs, which are kept for good and mapped apart: a freed block
  // goes back to the heap, whose later small allocations then reuse its pages already touched.
  // Whole huge pages, on their border, so that the advice below covers every byte.
  Size = (Size + LargeBlockFrom - 1) / LargeBlockFrom * LargeBlockFrom;
  void* P = platform::AllocateAligned(LargeBlockFrom, Size);
  if (!P) throw std::bad_alloc();
  platform::AdviseHugePages(P, Size);
  return P;
}

void FreeLarge(void* P) noexcept { platform::FreeAligned(P); }

}  // namespace brakolin::detail
