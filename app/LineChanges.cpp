// Which lines of an editor's text differ from the text it was last given.
#include "app/LineChanges.h"

#include <algorithm>
#include <new>
#include <numeric>

namespace brakolin {

namespace {

// A hash as stored: the low bit set, so that 0 means not taken.
uint64_t Stored(uint64_t Hash) { return Hash | 1; }

}  // namespace

void TLineChanges::reset(int LineCount) {
  FLines = FBaseLines = LineCount;
  FLow = 0;
  // Freed rather than cleared: the last text may have been far longer.
  std::vector<int32_t>().swap(FOrigin);
  FHashes.reset();
}

int32_t TLineChanges::origin(int Line) const {
  if (Line < FLow) return Line;
  const int High = FLow + int(FOrigin.size());
  if (Line >= High) return Line - (FLines - FBaseLines);
  return FOrigin[size_t(Line - FLow)];
}

void TLineChanges::cover(int First, int Last) {
  if (FOrigin.empty()) {
    FLow = First;
  } else if (First < FLow) {
    // Lines before the stretch are their own base lines.
    std::vector<int32_t> Before(size_t(FLow - First));
    std::iota(Before.begin(), Before.end(), First);
    FOrigin.insert(FOrigin.begin(), Before.begin(), Before.end());
    FLow = First;
  }
  const int Shift = FLines - FBaseLines;
  for (int Line = FLow + int(FOrigin.size()); Line <= Last; ++Line) FOrigin.push_back(Line - Shift);
}

void TLineChanges::beforeEdit(int First, int Last, const THashOf& Hash) {
  First = std::max(First, 0);
  Last = std::min(Last, FLines - 1);
  if (!FHashes) {
    FHashes.reset(static_cast<uint64_t*>(std::calloc(size_t(std::max(FBaseLines, 1)), sizeof(uint64_t))));
    if (!FHashes) throw std::bad_alloc();
  }
  const int High = FLow + int(FOrigin.size());
  for (int Line = First; Line <= Last; ++Line) {
    if (Line >= FLow && Line < High && FOrigin[size_t(Line - FLow)] < 0) {
      // A run of modified lines has no base lines to keep: passed over at once (a large paste
      // taken back is millions of them).
      const auto End = FOrigin.begin() + (std::min(Last + 1, High) - FLow);
      const auto Next = std::find_if(FOrigin.begin() + (Line - FLow), End, [](int32_t O) { return O >= 0; });
      Line = FLow + int(Next - FOrigin.begin()) - 1;
      continue;
    }
    const int32_t Origin = origin(Line);
    if (Origin >= 0 && FHashes[size_t(Origin)] == 0) FHashes[size_t(Origin)] = Stored(Hash(Line));
  }
}

void TLineChanges::afterEdit(int Line, int LinesAdded, const THashOf& Hash, std::vector<int>& Restored) {
  Restored.clear();
  if (Line < 0 || Line >= FLines) return;
  const int Removed = LinesAdded < 0 ? std::min(-LinesAdded, FLines - 1 - Line) : 0;
  cover(Line, Line + Removed);
  const auto At = FOrigin.begin() + (Line - FLow);
  if (LinesAdded > 0) {
    FOrigin.insert(At + 1, size_t(LinesAdded), -1);
  } else if (Removed > 0) {
    FOrigin.erase(At + 1, At + 1 + Removed);
  }
  FLines += LinesAdded > 0 ? LinesAdded : -Removed;
  FOrigin[size_t(Line - FLow)] = -1;

  // The run of modified lines around the edit, and the base lines between the base lines of
  // that run's neighbours: those are the lines the run stands in for.
  int First = Line, Last = Line + std::max(LinesAdded, 0);
  while (First > 0 && origin(First - 1) < 0) --First;
  while (Last + 1 < FLines && origin(Last + 1) < 0) ++Last;
  int Low = First > 0 ? origin(First - 1) + 1 : 0;
  int High = Last + 1 < FLines ? origin(Last + 1) - 1 : FBaseLines - 1;

  // Lines at either end of the run that hold their counterpart's content are unmodified again.
  const auto Same = [&](int Current, int Base) {
    const uint64_t Known = FHashes ? FHashes[size_t(Base)] : 0;
    return Known != 0 && Stored(Hash(Current)) == Known;
  };
  while (First <= Last && Low <= High && Same(First, Low)) {
    FOrigin[size_t(First - FLow)] = Low++;
    Restored.push_back(First++);
  }
  while (First <= Last && Low <= High && Same(Last, High)) {
    FOrigin[size_t(Last - FLow)] = High--;
    Restored.push_back(Last--);
  }
}

bool TLineChanges::isModified(int Line) const {
  if (Line < 0 || Line >= FLines) return false;
  return origin(Line) < 0;
}

}  // namespace brakolin
