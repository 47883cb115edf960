// Lookup of object members by name for objects with many members.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "json/JSONCore.h"

namespace brakolin::detail {

// Hash of a member name with ASCII letters folded, so that equal names under the member-name
// comparison hash alike.
uint64_t FoldedNameHash(std::u16string_view Name) noexcept;

// Tells every index that some pair was renamed somewhere.
void BumpRenameEpoch() noexcept;
// How many renames have been told so far.
uint64_t RenameEpoch() noexcept;

// A hash index over an object's member list that answers what a scan from the first member
// would answer. It holds the pairs by plain pointer; the object keeps them alive and reports
// every change of its list. Renames are not reported: an index built before the last rename
// anywhere has to be checked (Revalidate) before it is used.
//
// While an object is only read, its index does not change, so that any number of threads may
// use it at once; only its epoch moves on, atomically. An index that a rename made wrong is
// replaced rather than changed, the replaced one kept until the object is next changed.
class TNameIndex {
 public:
  // An index of List as it stands at rename epoch Epoch.
  TNameIndex(const std::vector<IJSONPair>& List, uint64_t Epoch);
  ~TNameIndex();
  TNameIndex(const TNameIndex&) = delete;
  TNameIndex& operator=(const TNameIndex&) = delete;

  // True when no rename was told between the index's epoch and Epoch.
  bool CurrentAt(uint64_t Epoch) const noexcept { return FEpoch.load(std::memory_order_acquire) == Epoch; }
  // True when every pair still has the name the index holds it under; the index then counts as
  // built at Epoch, which the caller read before the call. Safe while other threads read.
  bool Revalidate(uint64_t Epoch) noexcept;
  // Forgets everything and indexes List afresh, in its order (only while nobody else reads).
  void Rebuild(const std::vector<IJSONPair>& List, uint64_t Epoch);

  // Keeps Old, which this index replaces, until DropReplaced; Old may still be in use.
  void Replaces(TNameIndex* Old) noexcept { FReplaced = Old; }
  // How many replaced indexes this one keeps.
  size_t ReplacedCount() const noexcept;
  // Frees the replaced indexes (only while nobody else reads).
  void DropReplaced() noexcept;

  // The first member in list order whose name equals Name with ASCII letters folded.
  TJSONPair* FindFolded(std::u16string_view Name) const noexcept;
  // The first member in list order whose name equals Name code unit for code unit.
  TJSONPair* FindExact(std::u16string_view Name) const noexcept;

  // Pair was appended to the end of the list (only while nobody else reads).
  void Add(TJSONPair* Pair);
  // An entry of the list holding Pair was deleted: the Occurrence-th such entry in list order
  // (only while nobody else reads).
  void Remove(const TJSONPair* Pair, size_t Occurrence) noexcept;

 private:
  struct TSlot {
    TJSONPair* Pair;  // nullptr marks a free slot
    uint64_t Hash;
    uint64_t Seq;  // grows with list order; deleting entries keeps the order of the rest
  };

  template <class TEqual>
  TJSONPair* Find(std::u16string_view Name, TEqual Equal) const noexcept;
  void Insert(TJSONPair* Pair, uint64_t Hash, uint64_t Seq);
  void Grow();

  std::vector<TSlot> FSlots;  // open addressing, linear probing; size is a power of two
  size_t FUsed = 0;
  uint64_t FNextSeq = 0;
  std::atomic<uint64_t> FEpoch{0};
  TNameIndex* FReplaced = nullptr;
};

}  // namespace brakolin::detail
