// The member names of an object while it is read, for replacing a member of the same name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "LargeBlocks.h"

namespace brakolin::detail {

// Hash of a member name, code unit for code unit.
uint32_t ExactNameHash(std::u16string_view Name) noexcept;
// The same hash of a name kept as Count units of Width bytes each (1: the unit's low byte, the high
// one zero; 2: the unit in the machine's order), from Text on.
uint32_t ExactNameHash(const char* Text, size_t Count, unsigned Width) noexcept;

// Positions of an object's members by exact name. The reader replaces a member of the same name,
// so each name stands here once and no order among equal names is kept; a slot is eight bytes,
// so the table of an object of a million members takes 16 MB.
class TMemberNames {
 public:
  static constexpr size_t npos = SIZE_MAX;

  // True once a member has been added.
  bool Active() const noexcept { return !FSlots.empty(); }

  // The position of the member named Name (Hash its ExactNameHash), or npos. NameAt(Position)
  // gives the name of the member at a position.
  template <class TNameAt>
  size_t Find(std::u16string_view Name, uint32_t Hash, TNameAt&& NameAt) const {
    if (FSlots.empty()) return npos;
    const size_t Mask = FSlots.size() - 1;
    for (size_t I = Hash & Mask; FSlots[I].Position; I = (I + 1) & Mask)
      if (FSlots[I].Hash == Hash && NameAt(FSlots[I].Position - 1) == Name) return FSlots[I].Position - 1;
    return npos;
  }

  // Starts fetching the slot where a search for Hash begins, so that the search finds it at hand.
  void Prefetch(uint32_t Hash) const noexcept {
    if (!FSlots.empty()) __builtin_prefetch(&FSlots[Hash & (FSlots.size() - 1)]);
  }

  // The member at Position (the last one) has the name of hash Hash.
  void Add(size_t Position, uint32_t Hash);
  // The member at Position, of hash Hash, is gone; the others keep their positions.
  void Remove(size_t Position, uint32_t Hash) noexcept;
  // Forgets every member.
  void Clear() noexcept;

 private:
  struct TSlot {
    uint32_t Position;  // the member's position plus one; 0 marks a free slot
    uint32_t Hash;
  };

  void Insert(TSlot Slot) noexcept;
  void Grow();

  // Open addressing, linear probing; the size is a power of two. A large table is filled at once
  // when it grows, so it takes huge pages.
  std::vector<TSlot, TLargeAllocator<TSlot>> FSlots;
  size_t FUsed = 0;
};

}  // namespace brakolin::detail
