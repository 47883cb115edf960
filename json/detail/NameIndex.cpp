// Hash index of member names: first match in member order, as a scan would find it.
#include "json/detail/NameIndex.h"

#include "json/detail/Ascii.h"
#include "json/detail/HashSlots.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace brakolin::detail {

namespace {

// One counter shared by every index; any rename anywhere moves it on.
std::atomic<uint64_t> GRenameEpoch{0};

constexpr size_t MinSlots = 32;

}  // namespace

// Because letters are folded, "id" and "ID" land in the same chain, and FindExact relies on this
// hash too, filtering with ==.
uint64_t FoldedNameHash(std::u16string_view Name) noexcept { return HashNameUnits(Name, UpperAscii); }

void BumpRenameEpoch() noexcept { GRenameEpoch.fetch_add(1, std::memory_order_acq_rel); }

uint64_t RenameEpoch() noexcept { return GRenameEpoch.load(std::memory_order_acquire); }

TNameIndex::TNameIndex(const std::vector<IJSONPair>& List, uint64_t Epoch) { Rebuild(List, Epoch); }

TNameIndex::~TNameIndex() { DropReplaced(); }

bool TNameIndex::Revalidate(uint64_t Epoch) noexcept {
  // Every pair's current name is rehashed; a mismatch means a rename left the pair under a stale
  // hash.
  for (const TSlot& S : FSlots)
    if (S.Pair && FoldedNameHash(S.Pair->Name()) != S.Hash) return false;
  // Other readers may be at the same: the later epoch stays.
  uint64_t Seen = FEpoch.load(std::memory_order_relaxed);
  // A failed exchange reloads Seen, and the loop ends once Seen is at least Epoch, so concurrent
  // calls never move the epoch backwards.
  while (Seen < Epoch && !FEpoch.compare_exchange_weak(Seen, Epoch, std::memory_order_release, std::memory_order_relaxed)) {
  }
  return true;
}

void TNameIndex::Rebuild(const std::vector<IJSONPair>& List, uint64_t Epoch) {
  FEpoch.store(Epoch, std::memory_order_relaxed);
  size_t Slots = MinSlots;
  while (Slots < List.size() * 2) Slots *= 2;
  FSlots.assign(Slots, TSlot{nullptr, 0, 0});
  FUsed = 0;
  // Sequence numbers restart so that they follow the order of List.
  FNextSeq = 0;
  for (const IJSONPair& P : List) Add(P.get());
}

size_t TNameIndex::ReplacedCount() const noexcept {
  size_t N = 0;
  for (const TNameIndex* I = FReplaced; I; I = I->FReplaced) ++N;
  return N;
}

void TNameIndex::DropReplaced() noexcept {
  // Freed one by one, so that a long chain does not nest destructors.
  TNameIndex* I = std::exchange(FReplaced, nullptr);
  while (I) {
    // The link is cut before delete, so the destructor's own DropReplaced finds nothing and the
    // chain is never freed recursively.
    TNameIndex* Next = std::exchange(I->FReplaced, nullptr);
    delete I;
    I = Next;
  }
}

template <class TEqual>
TJSONPair* TNameIndex::Find(std::u16string_view Name, TEqual Equal) const noexcept {
  const uint64_t Hash = FoldedNameHash(Name);
  const size_t Mask = FSlots.size() - 1;
  TJSONPair* Best = nullptr;
  uint64_t BestSeq = 0;
  // The whole chain is walked, not stopped at the first match, because after Grow or an erase an
  // earlier member can sit further along the chain.
  for (size_t I = Hash & Mask; FSlots[I].Pair; I = (I + 1) & Mask) {
    const TSlot& S = FSlots[I];
    // The sequence test comes before Equal so that later members skip the string comparison.
    if (S.Hash == Hash && (!Best || S.Seq < BestSeq) && Equal(S.Pair->Name(), Name)) {
      Best = S.Pair;
      BestSeq = S.Seq;
    }
  }
  return Best;
}

TJSONPair* TNameIndex::FindFolded(std::u16string_view Name) const noexcept {
  return Find(Name, [](const std::u16string& A, std::u16string_view B) {
    return SameTextAscii(A, B);
  });
}

TJSONPair* TNameIndex::FindExact(std::u16string_view Name) const noexcept {
  return Find(Name, [](const std::u16string& A, std::u16string_view B) { return A == B; });
}

void TNameIndex::Add(TJSONPair* Pair) {
  if ((FUsed + 1) * 2 > FSlots.size()) Grow();
  // The post-increment gives the appended pair a Seq above every one already held.
  Insert(Pair, FoldedNameHash(Pair->Name()), FNextSeq++);
}

void TNameIndex::Insert(TJSONPair* Pair, uint64_t Hash, uint64_t Seq) {
  const size_t Mask = FSlots.size() - 1;
  size_t I = Hash & Mask;
  while (FSlots[I].Pair) I = (I + 1) & Mask;
  FSlots[I] = TSlot{Pair, Hash, Seq};
  ++FUsed;
}

void TNameIndex::Grow() {
  // Stored hashes and sequence numbers are reused, so no name is rehashed and list order survives.
  std::vector<TSlot> Old(std::max(FSlots.size() * 2, MinSlots), TSlot{nullptr, 0, 0});
  Old.swap(FSlots);
  FUsed = 0;
  for (const TSlot& S : Old)
    if (S.Pair) Insert(S.Pair, S.Hash, S.Seq);
}

void TNameIndex::Remove(const TJSONPair* Pair, size_t Occurrence) noexcept {
  // The slots are found by the hash of the pair's current name, so they are found only while that
  // name is the one indexed.
  const uint64_t Hash = FoldedNameHash(Pair->Name());
  const size_t Mask = FSlots.size() - 1;
  // The same pair object can stand in the list more than once; its entries are told apart by
  // their order, which is the order of their sequence numbers.
  size_t Found = SIZE_MAX;
  // For each slot holding Pair, its rank is the number of same-pair slots with a smaller Seq; with
  // Seq values 2, 7 and 9, Occurrence 1 picks the slot with 7.
  for (size_t I = Hash & Mask; FSlots[I].Pair; I = (I + 1) & Mask) {
    if (FSlots[I].Pair != Pair) continue;
    size_t Earlier = 0;
    for (size_t J = Hash & Mask; FSlots[J].Pair; J = (J + 1) & Mask)
      if (FSlots[J].Pair == Pair && FSlots[J].Seq < FSlots[I].Seq) ++Earlier;
    if (Earlier == Occurrence) {
      Found = I;
      break;
    }
  }
  // An unmatched occurrence leaves the table unchanged.
  if (Found == SIZE_MAX) return;
  EraseFromProbeChain(
      FSlots.data(), Mask, Found, [](const TSlot& S) { return S.Pair != nullptr; }, [](const TSlot& S) { return S.Hash; });
  --FUsed;
}

}  // namespace brakolin::detail
