// Pieces shared by the open-addressing tables of member names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brakolin::detail {

// Hash of the Count code units UnitAt(0), UnitAt(1), ... of a name, wherever they are kept. A table
// takes its slot from the low bits, so the high ones are mixed down.
template <class TUnitAt>
uint64_t HashUnits(size_t Count, TUnitAt UnitAt) noexcept {
  uint64_t H = 0xcbf29ce484222325ull;
  for (size_t I = 0; I < Count; ++I) H = (H ^ UnitAt(I)) * 0x100000001b3ull;
  H ^= H >> 33;
  H *= 0xff51afd7ed558ccdull;
  H ^= H >> 33;
  return H;
}

// Hash of a name's code units, each first mapped by Map.
template <class TMap>
uint64_t HashNameUnits(std::u16string_view Name, TMap Map) noexcept {
  return HashUnits(Name.size(), [&](size_t I) { return Map(Name[I]); });
}

// Empties slot Hole of a table with linear probing over Mask + 1 slots (a power of two). Later
// slots of the probe chain move back, so that every chain stays unbroken without tombstones.
// Used(S) tells a slot in use; Home(S) is the hash its search starts from.
template <class TSlot, class TUsed, class THome>
void EraseFromProbeChain(TSlot* Slots, size_t Mask, size_t Hole, TUsed Used, THome Home) noexcept {
  for (size_t J = (Hole + 1) & Mask; Used(Slots[J]); J = (J + 1) & Mask) {
    const size_t Start = Home(Slots[J]) & Mask;
    const bool StartOutside = Hole <= J ? (Start <= Hole || Start > J) : (Start <= Hole && Start > J);
    if (StartOutside) {
      Slots[Hole] = Slots[J];
      Hole = J;
    }
  }
  Slots[Hole] = TSlot{};
}

}  // namespace brakolin::detail
