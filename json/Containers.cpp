// Pairs, objects and arrays.
#include <algorithm>
#include <numeric>

#include "json/JSONCore.h"
#include "json/detail/Ascii.h"
#include "json/detail/NameIndex.h"
#include "json/detail/TreePrinter.h"

namespace brakolin {

namespace {

// Up to this many members a scan is as quick as an index.
constexpr size_t IndexThreshold = 8;
// Indexes an object keeps for readers that may still use them, between two changes.
constexpr size_t MaxReplacedIndexes = 2;

// Sorts List by Comparison; a comparison that throws leaves List as it was.
template <class T>
void SortList(std::vector<T>& List, const TJSONComparison<T>& Comparison) {
  std::vector<size_t> Order(List.size());
  std::iota(Order.begin(), Order.end(), size_t{0});
  // A merge sort stays within bounds even when the caller's comparison is inconsistent.
  std::stable_sort(Order.begin(), Order.end(),
                   [&](size_t A, size_t B) { return Comparison(List[A], List[B]) < 0; });
  std::vector<T> Sorted;
  Sorted.reserve(List.size());
  for (const size_t I : Order) Sorted.push_back(std::move(List[I]));
  List.swap(Sorted);
}

}  // namespace

bool SameMemberName(const std::u16string& A, const std::u16string& B) noexcept {
  return detail::SameTextAscii(A, B);
}

// ---------------------------------------------------------------------------------------------

TJSONPair::TJSONPair(std::u16string aName, IJSONAncestor aValue)
    : FName(std::move(aName)), FValue(std::move(aValue)) {}

void TJSONPair::SetName(std::u16string aName) {
  FName = std::move(aName);
  detail::BumpRenameEpoch();
}

// ---------------------------------------------------------------------------------------------

TJSONObject::TJSONObject() : TJSONValue<IJSONPair>(IJSONPair()) {}

TJSONObject::~TJSONObject() { delete FIndex.load(std::memory_order_relaxed); }

void TJSONObject::AsJSONString(TJSONWriter& Str) const { detail::PrintContainer(*this, Str); }

detail::TNameIndex* TJSONObject::ReadableIndex() const {
  // Read before the index is looked at: a rename after this point only makes it look older.
  const uint64_t Epoch = detail::RenameEpoch();
  detail::TNameIndex* Index = FIndex.load(std::memory_order_acquire);
  if (Index && (Index->CurrentAt(Epoch) || Index->Revalidate(Epoch))) return Index;
  if (!Index && FPairList.size() <= IndexThreshold) return nullptr;
  // A member was renamed since the index was built, or there is none yet. Other threads may be
  // using the old one: it is replaced, and kept until the object changes. After a few
  // replacements without a change the lookups scan instead, so that renames alone cannot pile
  // indexes up.
  if (Index && Index->ReplacedCount() >= MaxReplacedIndexes) return nullptr;
  detail::TNameIndex* Fresh = nullptr;
  try {
    Fresh = new detail::TNameIndex(FPairList, Epoch);
  } catch (...) {
    return nullptr;  // the index only speeds lookups up
  }
  Fresh->Replaces(Index);
  if (FIndex.compare_exchange_strong(Index, Fresh, std::memory_order_acq_rel, std::memory_order_acquire))
    return Fresh;
  // Another thread published one first: that one was built from the same list.
  Fresh->Replaces(nullptr);
  delete Fresh;
  return Index;
}

void TJSONObject::PrepareChange() {
  detail::TNameIndex* Index = FIndex.load(std::memory_order_relaxed);
  if (!Index) return;
  Index->DropReplaced();
  const uint64_t Epoch = detail::RenameEpoch();
  if (Index->CurrentAt(Epoch) || Index->Revalidate(Epoch)) return;
  try {
    Index->Rebuild(FPairList, Epoch);
  } catch (...) {
    // Without memory for the index the object goes on scanning.
    FIndex.store(nullptr, std::memory_order_relaxed);
    delete Index;
  }
}

TJSONPair* TJSONObject::FindMember(const std::u16string& Name, bool Folded) const {
  if (const detail::TNameIndex* Index = ReadableIndex())
    return Folded ? Index->FindFolded(Name) : Index->FindExact(Name);
  for (const IJSONPair& P : FPairList)
    if (Folded ? SameMemberName(P->Name(), Name) : P->Name() == Name) return P.get();
  return nullptr;
}

void TJSONObject::DeleteFirst(const TJSONPair* Pair) {
  const auto It = std::find_if(FPairList.begin(), FPairList.end(),
                               [Pair](const IJSONPair& P) { return P.get() == Pair; });
  if (It != FPairList.end()) DeleteAt(static_cast<size_t>(It - FPairList.begin()), 0);
}

void TJSONObject::DeleteAt(size_t Position, size_t Occurrence) {
  if (detail::TNameIndex* Index = FIndex.load(std::memory_order_relaxed))
    Index->Remove(FPairList[Position].get(), Occurrence);
  FPairList.erase(FPairList.begin() + static_cast<std::ptrdiff_t>(Position));
}

void TJSONObject::Append(const IJSONPair& P) {
  FPairList.push_back(P);
  detail::TNameIndex* Index = FIndex.load(std::memory_order_relaxed);
  if (!Index) return;
  try {
    Index->Add(P.get());
  } catch (...) {
    // The index only speeds lookups up; without memory for it the object goes on scanning.
    FIndex.store(nullptr, std::memory_order_relaxed);
    delete Index;
  }
}

IJSONPair TJSONObject::Get(const std::u16string& Name) const { return IJSONPair(FindMember(Name, true)); }

IJSONPair TJSONObject::Get(int32_t Index) const {
  if (FPairList.empty() || Index >= Count()) return {};
  if (Index < 0) throw EArgumentOutOfRangeException();
  return FPairList[static_cast<size_t>(Index)];
}

void TJSONObject::AddPair(const IJSONPair& P) {
  // An empty reference has no name to add under.
  if (!P) return;
  PrepareChange();
  if (TJSONPair* Found = FindMember(P->Name(), true)) {
    // Keep P alive in case the old entry held its only other reference.
    const IJSONPair Keep = P;
    DeleteFirst(Found);
    Append(Keep);
    return;
  }
  Append(P);
}

void TJSONObject::AddPair(const std::u16string& Name, const IJSONAncestor& Value) {
  AddPair(MakeIntf<TJSONPair>(Name, Value));
}

void TJSONObject::AddPairExact(const IJSONPair& P) {
  if (!P) return;
  PrepareChange();
  if (TJSONPair* Found = FindMember(P->Name(), false)) {
    const IJSONPair Keep = P;
    DeleteFirst(Found);
    Append(Keep);
    return;
  }
  Append(P);
}

void TJSONObject::Remove(const IJSONPair& P) {
  if (P) Remove(P->Name());
}

void TJSONObject::Remove(const std::u16string& Name) {
  PrepareChange();
  if (TJSONPair* Found = FindMember(Name, true)) DeleteFirst(Found);
}

void TJSONObject::Remove(int32_t Index) {
  if (Index < 0) throw EArgumentOutOfRangeException();
  const size_t Position = static_cast<size_t>(Index);
  if (Position >= FPairList.size()) return;
  PrepareChange();
  const TJSONPair* Pair = FPairList[Position].get();
  const size_t Occurrence = static_cast<size_t>(std::count_if(
      FPairList.begin(), FPairList.begin() + Index, [Pair](const IJSONPair& P) { return P.get() == Pair; }));
  DeleteAt(Position, Occurrence);
}

void TJSONObject::Sort(const TJSONComparison<IJSONPair>& Comparison) {
  SortList(FPairList, Comparison);
  // The index keeps list order in its entries: it must learn the new order.
  if (detail::TNameIndex* Index = FIndex.load(std::memory_order_relaxed)) {
    Index->DropReplaced();
    try {
      Index->Rebuild(FPairList, detail::RenameEpoch());
    } catch (...) {
      FIndex.store(nullptr, std::memory_order_relaxed);
      delete Index;
    }
  }
}

// ---------------------------------------------------------------------------------------------

TJSONArray::TJSONArray() : TJSONValue<IJSONAncestor>(IJSONAncestor()) {}

TJSONArray::~TJSONArray() = default;

void TJSONArray::AsJSONString(TJSONWriter& Str) const { detail::PrintContainer(*this, Str); }

void TJSONArray::Add(const IJSONAncestor& Val) { FList.push_back(Val); }

void TJSONArray::Remove(const IJSONAncestor& Val) {
  const auto It = std::find(FList.begin(), FList.end(), Val);
  if (It != FList.end()) FList.erase(It);
}

void TJSONArray::Remove(int32_t Index) {
  if (Index < 0 || Index >= Count()) throw EArgumentOutOfRangeException();
  FList.erase(FList.begin() + Index);
}

void TJSONArray::Clear() { FList.clear(); }

IJSONAncestor TJSONArray::Get(int32_t I) const {
  if (FList.empty() || I >= Count()) return {};
  if (I < 0) throw EArgumentOutOfRangeException();
  return FList[static_cast<size_t>(I)];
}

void TJSONArray::SetIndex(int32_t Int, const IJSONAncestor& Value) {
  if (FList.empty() || Int >= Count()) return;
  if (Int < 0) throw EArgumentOutOfRangeException();
  FList[static_cast<size_t>(Int)] = Value;
}

void TJSONArray::Sort(const TJSONComparison<IJSONAncestor>& Comparison) { SortList(FList, Comparison); }

}  // namespace brakolin
