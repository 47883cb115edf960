// Lookup of object members by name for objects with many members.
#pragma once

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

// A hash index over an object's member list that answers what a scan from the first member
// would answer. It holds the pairs by plain pointer; the object keeps them alive and reports
// every change of its list. Renames are not reported, so the index goes stale on any rename.
class TNameIndex {
 public:
  explicit TNameIndex(const std::vector<IJSONPair>& List);

  // True when a pair was renamed after the index was built; rebuild before the next use.
  bool Stale() const noexcept;
  // Forgets everything and indexes List afresh, in its order.
  void Rebuild(const std::vector<IJSONPair>& List);

  // The first member in list order whose name equals Name with ASCII letters folded.
  TJSONPair* FindFolded(std::u16string_view Name) const noexcept;
  // The first member in list order whose name equals Name code unit for code unit.
  TJSONPair* FindExact(std::u16string_view Name) const noexcept;

  // Pair was appended to the end of the list.
  void Add(TJSONPair* Pair);
  // An entry of the list holding Pair was deleted: the Occurrence-th such entry in list order.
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
  uint64_t FEpoch = 0;
};

}  // namespace brakolin::detail
