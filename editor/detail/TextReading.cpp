// A reading of the store's text that the store's edits do not disturb.
#include "editor/detail/TextReading.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace brakolin::editor {

// The reading starts as a single piece mapping the whole text to store position 0; an empty text
// starts with no pieces. The store's list lets it report each edit here.
TTextReading::TTextReading(TTextStore& Store) : FStore(&Store), FLength(Store.length()) {
  if (FLength > 0) FPieces.push_back({0, FLength, 0, {}});
  Store.FReadings.push_back(this);
}

TTextReading::~TTextReading() {
  // A null store means detachReadings() already detached this reading and cleared the store's
  // list.
  if (!FStore) return;
  auto& Readings = FStore->FReadings;
  Readings.erase(std::find(Readings.begin(), Readings.end(), this));
}

void TTextReading::read(TPos From, TPos Count, char16_t* Out) {
  const std::lock_guard Lock(FLock);
  // Set by an edit that could not allocate room to keep removed units.
  if (FLost) throw std::bad_alloc();
  assert(From >= FForgotten && From + Count <= FLength);
  // The last piece starting at or before From holds it.
  auto It = std::upper_bound(FPieces.begin(), FPieces.end(), From,
                             [](TPos Pos, const TPiece& P) { return Pos < P.From; });
  assert(It != FPieces.begin());
  for (--It; Count > 0; ++It) {
    // Pieces are contiguous, so Skip is nonzero only on the first piece.
    const TPos Skip = From - It->From;
    const TPos N = std::min(Count, It->Count - Skip);
    if (It->StoreAt >= 0) {
      FStore->read(It->StoreAt + Skip, N, Out);
    } else {
      std::memcpy(Out, It->Kept.data() + Skip, std::size_t(N) * sizeof(char16_t));
    }
    Out += N;
    From += N;
    Count -= N;
  }
}

void TTextReading::forget(TPos Pos) {
  const std::lock_guard Lock(FLock);
  // Forgetting never moves backward.
  if (Pos <= FForgotten) return;
  FForgotten = Pos;
  // A piece straddling Pos is kept whole.
  const auto Past = std::find_if(FPieces.begin(), FPieces.end(),
                                 [Pos](const TPiece& P) { return P.From + P.Count > Pos; });
  FPieces.erase(FPieces.begin(), Past);
}

std::size_t TTextReading::pieceCount() {
  const std::lock_guard Lock(FLock);
  return FPieces.size();
}

// Called before the store moves anything, so the removed units can still be read from it.
void TTextReading::erasing(TPos At, TPos Count) noexcept {
  if (FLost || Count <= 0) return;
  const TPos End = At + Count;
  try {
    std::vector<TPiece> Pieces;
    Pieces.reserve(FPieces.size() + 2);
    // Each piece is kept, shifted down by Count, or split in three. For example, a piece at From
    // 0, StoreAt 10, Count 10, with 5 units erased at 12, becomes {0, 2, StoreAt 10}, then 5 kept
    // units at From 2, then {7, 3, StoreAt 12}.
    for (TPiece& P : FPieces) {
      const TPos A = P.StoreAt, E = P.StoreAt + P.Count;
      if (A < 0 || E <= At) {
        Pieces.push_back(std::move(P));
        continue;
      }
      if (A >= End) {
        P.StoreAt -= Count;
        Pieces.push_back(std::move(P));
        continue;
      }
      if (A < At) Pieces.push_back({P.From, At - A, A, {}});
      // What goes is kept, but not the part the reading is past for good.
      const TPos GoneAt = std::max(A, At), GoneEnd = std::min(E, End);
      // Skip is the number of removed units whose reading positions are already forgotten.
      const TPos Skip = std::max<TPos>(0, FForgotten - (P.From + GoneAt - A));
      if (GoneEnd - GoneAt > Skip) {
        TPiece Kept{P.From + GoneAt - A + Skip, GoneEnd - GoneAt - Skip, -1, {}};
        Kept.Kept.resize(std::size_t(Kept.Count));
        FStore->read(GoneAt + Skip, Kept.Count, Kept.Kept.data());
        Pieces.push_back(std::move(Kept));
      }
      if (E > End) Pieces.push_back({P.From + End - A, E - End, At, {}});
    }
    FPieces = std::move(Pieces);
    merge();
  } catch (const std::bad_alloc&) {
    // Earlier pieces may already be moved from, so the list is dropped rather than left
    // half-built.
    FLost = true;
    FPieces.clear();
  }
}

void TTextReading::inserted(TPos At, TPos Count) noexcept {
  if (FLost || Count <= 0) return;
  try {
    // Only a piece the insert falls inside of is split: at most one.
    const auto Inside = std::find_if(FPieces.begin(), FPieces.end(), [At](const TPiece& P) {
      // Strict bounds: an insert exactly at a piece's start only shifts that piece.
      return P.StoreAt >= 0 && P.StoreAt < At && At < P.StoreAt + P.Count;
    });
    if (Inside != FPieces.end()) {
      const TPos Before = At - Inside->StoreAt;
      const TPiece After{Inside->From + Before, Inside->Count - Before, At, {}};
      // The index is saved because insert() can invalidate Inside.
      const std::size_t I = std::size_t(Inside - FPieces.begin());
      FPieces.insert(Inside + 1, After);
      FPieces[I].Count = Before;
    }
  } catch (const std::bad_alloc&) {
    FLost = true;
    FPieces.clear();
    return;
  }
  // The After piece starts at At, so it is shifted too.
  for (TPiece& P : FPieces) {
    if (P.StoreAt >= At) P.StoreAt += Count;
  }
}

void TTextReading::detach() noexcept {
  // Every unforgotten unit is copied into Kept, so reads keep working without the store.
  erasing(0, FStore->length());
  FStore = nullptr;
}

void TTextReading::merge() {
  std::size_t To = 0;
  for (std::size_t I = 0; I < FPieces.size(); ++I) {
    TPiece& P = FPieces[I];
    if (To > 0) {
      TPiece& Last = FPieces[To - 1];
      // Kept pieces are never joined; only pieces adjacent both in the reading and in the store
      // are.
      if (Last.StoreAt >= 0 && P.StoreAt == Last.StoreAt + Last.Count && P.From == Last.From + Last.Count) {
        Last.Count += P.Count;
        continue;
      }
    }
    if (To != I) FPieces[To] = std::move(P);
    ++To;
  }
  FPieces.resize(To);
}

}  // namespace brakolin::editor
