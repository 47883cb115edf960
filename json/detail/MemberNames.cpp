// Member positions by exact name, for the reader.
#include "json/detail/MemberNames.h"

#include "json/detail/HashSlots.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace brakolin::detail {

// Each unit goes to HashNameUnits unchanged, and only the low 32 bits are kept because a slot
// stores a 32-bit hash and Find compares against that.
uint32_t ExactNameHash(std::u16string_view Name) noexcept {
  return static_cast<uint32_t>(HashNameUnits(Name, [](char16_t C) { return C; }));
}

uint32_t ExactNameHash(const char* Text, size_t Count, unsigned Width) noexcept {
  // Bytes are read as unsigned char, so a unit such as 0xE9 hashes as 0x00E9 rather than a
  // sign-extended value.
  if (Width == 1) return static_cast<uint32_t>(HashUnits(Count, [Text](size_t I) { return static_cast<unsigned char>(Text[I]); }));
  return static_cast<uint32_t>(HashUnits(Count, [Text](size_t I) {
    char16_t C;
    std::memcpy(&C, Text + 2 * I, sizeof C);
    return C;
  }));
}

void TMemberNames::Add(size_t Position, uint32_t Hash) {
  // Positions are stored in 32 bits; an object that long could not be held in memory anyway.
  if (Position >= UINT32_MAX) throw std::bad_alloc();
  // The table grows before the entries would pass half its slots, so every probe loop reaches a
  // free slot; the first Add on an empty table grows it to 64.
  if ((FUsed + 1) * 2 > FSlots.size()) Grow();
  // Position + 1 fits in 32 bits after the check above, and it leaves 0 free to mark an empty
  // slot.
  Insert(TSlot{static_cast<uint32_t>(Position + 1), Hash});
}

void TMemberNames::Insert(TSlot Slot) noexcept {
  const size_t Mask = FSlots.size() - 1;
  // The mask works because the size is a power of two: with 64 slots, hash 0x1234 starts at slot
  // 0x34.
  size_t I = Slot.Hash & Mask;
  while (FSlots[I].Position) I = (I + 1) & Mask;
  FSlots[I] = Slot;
  ++FUsed;
}

void TMemberNames::Grow() {
  std::vector<TSlot, TLargeAllocator<TSlot>> Old(std::max<size_t>(FSlots.size() * 2, 64), TSlot{0, 0});
  Old.swap(FSlots);
  // FUsed is reset because Insert counts every re-inserted slot again.
  FUsed = 0;
  for (const TSlot& S : Old)
    if (S.Position) Insert(S);
}

void TMemberNames::Remove(size_t Position, uint32_t Hash) noexcept {
  if (FSlots.empty()) return;
  const size_t Mask = FSlots.size() - 1;
  size_t Hole = Hash & Mask;
  while (FSlots[Hole].Position && FSlots[Hole].Position != Position + 1) Hole = (Hole + 1) & Mask;
  if (!FSlots[Hole].Position) return;
  // The two lambdas tell the erase which slots are taken and where each slot's probe starts.
  EraseFromProbeChain(
      FSlots.data(), Mask, Hole, [](const TSlot& S) { return S.Position != 0; }, [](const TSlot& S) { return S.Hash; });
  --FUsed;
}

void TMemberNames::Clear() noexcept {
  FSlots.clear();
  FUsed = 0;
}

}  // namespace brakolin::detail
