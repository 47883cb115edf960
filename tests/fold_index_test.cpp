// Blocks that span lines: where they open and end, their counts and levels, and strings that
// hold brackets.
#include <gtest/gtest.h>

#include <string>

#include "editor/detail/FoldIndex.h"
#include "editor/detail/TextStore.h"

namespace brakolin::editor {
namespace {

const std::u16string Sample =
    u"{\r\n"                 // 0
    u"  \"a\": [\r\n"        // 1
    u"    1,\r\n"            // 2
    u"    2\r\n"             // 3
    u"  ],\r\n"              // 4
    u"  \"b\": {\r\n"        // 5
    u"    \"c\": \"x]{\"\r\n"  // 6
    u"  },\r\n"              // 7
    u"  \"d\": []\r\n"       // 8
    u"}";                    // 9

struct TCase {
  TPos Line;
  bool Opens;
  TPos End;  // -1: no block
  std::uint32_t Members;
  bool Array;
};

TEST(FoldIndex, BlocksOfLines) {
  TTextStore Store;
  Store.assign(Sample);
  const TCase Cases[] = {{0, true, 9, 3, false}, {1, true, 4, 2, true},  {2, false, -1, 0, false},
                         {5, true, 7, 1, false}, {6, false, -1, 0, false}, {8, false, -1, 0, false}};
  for (const TCase& C : Cases) {
    EXPECT_EQ(OpensBlock(Store, C.Line), C.Opens) << C.Line;
    const auto B = BlockAt(Store, C.Line);
    ASSERT_EQ(B.has_value(), C.End >= 0) << C.Line;
    if (!B) continue;
    EXPECT_EQ(B->EndLine, C.End) << C.Line;
    EXPECT_EQ(B->Members, C.Members) << C.Line;
    EXPECT_EQ(B->Array, C.Array) << C.Line;
  }
  const std::vector<TBlock> All = AllBlocks(Store);
  ASSERT_EQ(All.size(), 3u);
  EXPECT_EQ(All[0].OpenLine, 0);
  EXPECT_EQ(All[0].Level, 1);
  EXPECT_EQ(All[0].Members, 3u);
  EXPECT_EQ(All[1].OpenLine, 1);
  EXPECT_EQ(All[1].Level, 2);
  EXPECT_EQ(All[1].Members, 2u);
  EXPECT_EQ(All[2].OpenLine, 5);
  EXPECT_EQ(All[2].EndLine, 7);
}

TEST(FoldIndex, EdgeShapes) {
  const auto Block = [](std::u16string_view Text, TPos Line) {
    TTextStore Store;
    Store.assign(Text);
    return BlockAt(Store, Line);
  };
  // Two brackets open on one line: the inner one is the line's block.
  const auto Inner = Block(u"[[\r\n1,\r\n2\r\n],\r\n3]", 0);
  ASSERT_TRUE(Inner);
  EXPECT_EQ(Inner->EndLine, 3);
  EXPECT_EQ(Inner->Members, 2u);
  // A block that never closes, an empty one across lines, and one with a stray comma.
  EXPECT_FALSE(Block(u"{\r\n\"a\": 1", 0));
  const auto Empty = Block(u"[\r\n]", 0);
  ASSERT_TRUE(Empty);
  EXPECT_EQ(Empty->Members, 0u);
  const auto Stray = Block(u"[\r\n1,\r\n]", 0);
  ASSERT_TRUE(Stray);
  EXPECT_EQ(Stray->Members, 1u);
  TTextStore Store;
  Store.assign(u"[[\r\n1,\r\n2\r\n],\r\n3]");
  const std::vector<TBlock> All = AllBlocks(Store);
  ASSERT_EQ(All.size(), 1u);
  EXPECT_EQ(All[0].EndLine, 3);
  EXPECT_EQ(All[0].Level, 2);
}

}  // namespace
}  // namespace brakolin::editor
