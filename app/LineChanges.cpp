// Which lines of an editor's text differ from the text it was last given.
#include "app/LineChanges.h"

#include <algorithm>
#include <numeric>

namespace brakolin {

namespace {

// A hash as stored: the low bit set, so that 0 means not taken.
uint64_t Stored(uint64_t Hash) { return Hash | 1; }

}  // namespace

void TLineChanges::reset(int LineCount) {
  FLines = FBaseLines = LineCount;
  FSame = true;
  // Freed rather than cleared: the last text may have been far longer.
  std::vector<int32_t>().swap(FOrigin);
  std::unordered_map<int32_t, uint64_t>().swap(FHashes);
}

void TLineChanges::materialise() {
  if (!FSame) return;
  FSame = false;
  FOrigin.resize(size_t(FLines));
  std::iota(FOrigin.begin(), FOrigin.end(), 0);
}

void TLineChanges::beforeEdit(int First, int Last, const THashOf& Hash) {
  materialise();
  First = std::max(First, 0);
  Last = std::min(Last, FLines - 1);
  for (int Line = First; Line <= Last; ++Line) {
    const int32_t Origin = FOrigin[size_t(Line)];
    if (Origin >= 0 && !FHashes.count(Origin)) FHashes.emplace(Origin, Stored(Hash(Line)));
  }
}

void TLineChanges::afterEdit(int Line, int LinesAdded, const THashOf& Hash, std::vector<int>& Restored) {
  Restored.clear();
  materialise();
  if (Line < 0 || Line >= FLines) return;
  if (LinesAdded > 0) {
    FOrigin.insert(FOrigin.begin() + Line + 1, size_t(LinesAdded), -1);
  } else if (LinesAdded < 0) {
    const int Removed = std::min(-LinesAdded, FLines - 1 - Line);
    FOrigin.erase(FOrigin.begin() + Line + 1, FOrigin.begin() + Line + 1 + Removed);
  }
  FLines = int(FOrigin.size());
  FOrigin[size_t(Line)] = -1;

  // The run of modified lines around the edit, and the base lines between the base lines of
  // that run's neighbours: those are the lines the run stands in for.
  int First = Line, Last = Line + std::max(LinesAdded, 0);
  while (First > 0 && FOrigin[size_t(First - 1)] < 0) --First;
  while (Last + 1 < FLines && FOrigin[size_t(Last + 1)] < 0) ++Last;
  int Low = First > 0 ? FOrigin[size_t(First - 1)] + 1 : 0;
  int High = Last + 1 < FLines ? FOrigin[size_t(Last + 1)] - 1 : FBaseLines - 1;

  // Lines at either end of the run that hold their counterpart's content are unmodified again.
  const auto Same = [&](int Current, int Base) {
    const auto Known = FHashes.find(Base);
    return Known != FHashes.end() && Stored(Hash(Current)) == Known->second;
  };
  while (First <= Last && Low <= High && Same(First, Low)) {
    FOrigin[size_t(First)] = Low++;
    Restored.push_back(First++);
  }
  while (First <= Last && Low <= High && Same(Last, High)) {
    FOrigin[size_t(Last)] = High--;
    Restored.push_back(Last--);
  }
}

bool TLineChanges::isModified(int Line) const {
  if (FSame || Line < 0 || Line >= FLines) return false;
  return FOrigin[size_t(Line)] < 0;
}

}  // namespace brakolin
