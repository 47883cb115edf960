// The marks of modified lines, edit by edit, against a plain record of a link per line.
#include "app/LineChanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

using brakolin::TLineChanges;

// The same bookkeeping with every line's link held from the first edit on.
class TPlainChanges {
 public:
  explicit TPlainChanges(int Lines) : FBase(Lines), FOrigin(size_t(Lines)) {
    std::iota(FOrigin.begin(), FOrigin.end(), 0);
  }
  void beforeEdit(int First, int Last, const TLineChanges::THashOf& Hash) {
    for (int L = std::max(First, 0); L <= std::min(Last, int(FOrigin.size()) - 1); ++L) {
      if (FOrigin[size_t(L)] >= 0 && !FHashes.count(FOrigin[size_t(L)])) FHashes[FOrigin[size_t(L)]] = Hash(L);
    }
  }
  void afterEdit(int Line, int Added, const TLineChanges::THashOf& Hash, std::vector<int>& Restored) {
    Restored.clear();
    const int Lines = int(FOrigin.size());
    if (Line < 0 || Line >= Lines) return;
    if (Added > 0) FOrigin.insert(FOrigin.begin() + Line + 1, size_t(Added), -1);
    if (Added < 0) {
      const int Removed = std::min(-Added, Lines - 1 - Line);
      FOrigin.erase(FOrigin.begin() + Line + 1, FOrigin.begin() + Line + 1 + Removed);
    }
    FOrigin[size_t(Line)] = -1;
    const int N = int(FOrigin.size());
    int First = Line, Last = Line + std::max(Added, 0);
    while (First > 0 && FOrigin[size_t(First - 1)] < 0) --First;
    while (Last + 1 < N && FOrigin[size_t(Last + 1)] < 0) ++Last;
    int Low = First > 0 ? FOrigin[size_t(First - 1)] + 1 : 0;
    int High = Last + 1 < N ? FOrigin[size_t(Last + 1)] - 1 : FBase - 1;
    const auto Same = [&](int Current, int Base) { return FHashes.count(Base) && FHashes[Base] == Hash(Current); };
    while (First <= Last && Low <= High && Same(First, Low)) {
      FOrigin[size_t(First)] = Low++;
      Restored.push_back(First++);
    }
    while (First <= Last && Low <= High && Same(Last, High)) {
      FOrigin[size_t(Last)] = High--;
      Restored.push_back(Last--);
    }
  }
  bool isModified(int Line) const { return FOrigin[size_t(Line)] < 0; }
  int lines() const { return int(FOrigin.size()); }

 private:
  int FBase;
  std::vector<int32_t> FOrigin;
  std::unordered_map<int32_t, uint64_t> FHashes;
};

// Random edits (lines changed, split, joined, and given back their base content) in places far
// apart, so that the stretch of links held grows on both sides and lines after it shift.
TEST(LineChanges, AgreesWithALinkPerLineThroughRandomEdits) {
  for (const unsigned Seed : {1u, 2u, 3u, 4u, 5u}) {
    std::mt19937 Random(Seed);
    const auto Pick = [&Random](int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); };
    const int BaseLines = 400;
    std::vector<uint64_t> Base(BaseLines), Text;
    for (int L = 0; L < BaseLines; ++L) Base[size_t(L)] = uint64_t(L) * 7 + 1;
    Text = Base;
    TLineChanges Changes;
    Changes.reset(BaseLines);
    TPlainChanges Plain(BaseLines);
    const TLineChanges::THashOf Hash = [&Text](int L) { return Text[size_t(L)]; };
    std::vector<int> Restored, PlainRestored;
    uint64_t Fresh = 1 << 20;
    for (int Step = 0; Step < 3000; ++Step) {
      const int Lines = int(Text.size());
      // Most edits near one of a few spots, some anywhere.
      const int Spot = Pick(0, 3) * (Lines - 1) / 3;
      const int Line = std::clamp(Pick(0, 4) == 0 ? Pick(0, Lines - 1) : Spot + Pick(-5, 5), 0, Lines - 1);
      int Added = 0;
      switch (Pick(0, 3)) {
        case 0:  // split
          Added = Pick(1, 3);
          break;
        case 1:  // join
          Added = -std::min(Pick(1, 3), Lines - 1 - Line);
          break;
        default:
          break;
      }
      const int Last = Line + std::max(-Added, 0);
      Changes.beforeEdit(Line, Last, Hash);
      Plain.beforeEdit(Line, Last, Hash);
      if (Added < 0) Text.erase(Text.begin() + Line + 1, Text.begin() + Line + 1 - Added);
      if (Added > 0) Text.insert(Text.begin() + Line + 1, size_t(Added), 0);
      for (int L = Line; L <= Line + std::max(Added, 0); ++L) {
        // Often the base content a line of that place had, as undo gives it back.
        const int Near = std::clamp(L, 0, BaseLines - 1);
        Text[size_t(L)] = Pick(0, 1) ? Base[size_t(Near)] : Fresh++;
      }
      Changes.afterEdit(Line, Added, Hash, Restored);
      Plain.afterEdit(Line, Added, Hash, PlainRestored);
      ASSERT_EQ(Restored, PlainRestored) << "seed " << Seed << " step " << Step;
      for (int L = 0; L < int(Text.size()); ++L) {
        ASSERT_EQ(Changes.isModified(L), Plain.isModified(L)) << "seed " << Seed << " step " << Step << " line " << L;
      }
    }
    EXPECT_FALSE(Changes.isModified(int(Text.size())));
  }
}

// The first edits of a long text touch no line but their own; lines far after them shift.
TEST(LineChanges, EditsFarApartKeepTheLinesBetween) {
  TLineChanges Changes;
  Changes.reset(1000000);
  const TLineChanges::THashOf Hash = [](int L) { return uint64_t(L) + 1; };
  std::vector<int> Restored;
  Changes.beforeEdit(999990, 999990, Hash);
  Changes.afterEdit(999990, 2, [](int) { return uint64_t(0); }, Restored);
  Changes.beforeEdit(10, 12, Hash);
  Changes.afterEdit(10, -2, [](int) { return uint64_t(0); }, Restored);
  for (const auto& [Line, Modified] : std::vector<std::pair<int, bool>>{
           {0, false}, {9, false}, {10, true}, {11, false}, {500000, false}, {999987, false},
           {999988, true}, {999989, true}, {999990, true}, {999991, false}, {999999, false}}) {
    EXPECT_EQ(Changes.isModified(Line), Modified) << Line;
  }
  EXPECT_FALSE(Changes.isModified(1000000));
}

}  // namespace
