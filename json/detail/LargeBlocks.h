// Memory for large blocks that are filled at once and kept: in huge pages where the system offers
// them, so that filling one takes a page fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <new>

namespace brakolin::detail {

// Blocks from this size on are large.
inline constexpr size_t LargeBlockFrom = size_t{2} << 20;

// A large block of at least Size bytes; throws std::bad_alloc.
void* AllocateLarge(size_t Size);
// Frees a block of AllocateLarge.
void FreeLarge(void* P) noexcept;

// A standard allocator that takes large blocks for large requests.
template <class T>
struct TLargeAllocator {
  using value_type = T;

  TLargeAllocator() noexcept = default;
  template <class U>
  TLargeAllocator(const TLargeAllocator<U>&) noexcept {}

  T* allocate(size_t Count) {
    const size_t Size = Count * sizeof(T);
    return static_cast<T*>(Size >= LargeBlockFrom ? AllocateLarge(Size) : ::operator new(Size));
  }
  void deallocate(T* P, size_t Count) noexcept {
    if (Count * sizeof(T) >= LargeBlockFrom)
      FreeLarge(P);
    else
      ::operator delete(P);
  }

  template <class U>
  bool operator==(const TLargeAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace brakolin::detail
