// Memory for large blocks that are filled at once and kept: in huge pages where the system offers
// them, so that filling one takes a page fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/Platform.h"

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

// An array of plain elements that grows without a copy where the system can move pages: while it
// doubles, its old and new room are not both taken, and room not yet written takes no memory.
template <class T>
class TGrowingArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  TGrowingArray() noexcept = default;
  ~TGrowingArray() {
    if (FData) platform::UnmapRegion(FData, FCapacity * sizeof(T));
  }
  TGrowingArray(const TGrowingArray&) = delete;
  TGrowingArray& operator=(const TGrowingArray&) = delete;

  // The number of elements.
  size_t Size() const noexcept { return FSize; }
  // The first element.
  T* Data() noexcept { return FData; }
  const T* Data() const noexcept { return FData; }
  T& operator[](size_t I) noexcept { return FData[I]; }
  const T& operator[](size_t I) const noexcept { return FData[I]; }
  // Adds Value at the end; throws std::bad_alloc.
  void PushBack(const T& Value) {
    if (FSize == FCapacity) Grow(FSize + 1);
    FData[FSize++] = Value;
  }
  // Adds the Count elements from P on at the end; throws std::bad_alloc.
  void Append(const T* P, size_t Count) {
    if (Count > FCapacity - FSize) Grow(FSize + Count);
    if (Count) std::memcpy(FData + FSize, P, Count * sizeof(T));
    FSize += Count;
  }
  // Keeps the first Count elements (no more than there are); the room stays.
  void Truncate(size_t Count) noexcept { FSize = Count; }

 private:
  void Grow(size_t Need) {
    // Half as much again: growing costs no copy, and room reserved counts against an
    // address-space limit even while it is not written. Whole steps of 64 KiB.
    constexpr size_t Step = size_t{64} << 10;
    if (Need > SIZE_MAX / sizeof(T) / 2) throw std::bad_alloc();
    const size_t Want = std::max(Need * sizeof(T), FCapacity * sizeof(T) / 2 * 3);
    const size_t Bytes = (Want + Step - 1) / Step * Step;
    void* P = FData ? platform::GrowRegion(FData, FCapacity * sizeof(T), Bytes) : platform::MapRegion(Bytes);
    if (!P) throw std::bad_alloc();
    if (Bytes >= LargeBlockFrom) platform::AdviseHugePages(P, Bytes);
    FData = static_cast<T*>(P);
    FCapacity = Bytes / sizeof(T);
  }

  T* FData = nullptr;
  size_t FSize = 0;
  size_t FCapacity = 0;
};

}  // namespace brakolin::detail
