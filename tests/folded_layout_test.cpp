// Rows with folded blocks left out: the mapping both ways, nested folds, positions inside a
// fold, and folds following edits.
#include <gtest/gtest.h>

#include <string>

#include "editor/detail/FoldedLayout.h"
#include "editor/detail/TextStore.h"

namespace brakolin::editor {
namespace {

struct FoldedLayout : ::testing::Test {
  TTextStore Store;
  TCellWidths Widths{[](char32_t) { return 1; }};
  TFoldedLayout Layout{Store, Widths};
  void SetUp() override {
    Store.assign(u"{\r\n  \"a\": [\r\n    1,\r\n    2\r\n  ],\r\n  \"b\": {\r\n    \"c\": 1\r\n  },\r\n  \"d\": []\r\n}");
    Layout.setColumns(80);
    Layout.relayout();
  }
  TBlock at(TPos Line) { return *BlockAt(Store, Line); }
};

TEST_F(FoldedLayout, RowsAndLinesBothWays) {
  ASSERT_TRUE(Layout.fold(at(1)));
  EXPECT_FALSE(Layout.fold(at(1)));
  EXPECT_EQ(Layout.rowCount(), 7);
  const TPos LineOfRow[] = {0, 1, 5, 6, 7, 8, 9};
  for (TPos Row = 0; Row < 7; ++Row) {
    EXPECT_EQ(Layout.lineOfRow(Row), LineOfRow[Row]) << Row;
    EXPECT_EQ(Layout.firstRow(LineOfRow[Row]), Row) << Row;
    EXPECT_EQ(Layout.placeOf(Store.lineStart(LineOfRow[Row])).Row, Row);
  }
  for (TPos Line = 2; Line <= 4; ++Line) {
    EXPECT_TRUE(Layout.hiddenLine(Line));
    EXPECT_EQ(Layout.rowsOfLine(Line), 0);
    // Inside the fold: placed at the end of the opening line, and stepped out of either way.
    const TPos Pos = Store.lineStart(Line) + 1;
    EXPECT_EQ(Layout.placeOf(Pos).Row, 1);
    EXPECT_EQ(Layout.outside(Pos, true), Store.lineStart(5));
    EXPECT_EQ(Layout.outside(Pos, false), Store.lineEnd(1));
  }
  EXPECT_EQ(Layout.posAt(2, 3), Store.lineStart(5) + 3);
  // An outer fold hides the inner one; opening it shows the inner one folded still.
  ASSERT_TRUE(Layout.fold(at(0)));
  EXPECT_EQ(Layout.rowCount(), 1);
  ASSERT_TRUE(Layout.unfold(0));
  EXPECT_EQ(Layout.rowCount(), 7);
  Layout.reveal(3, 3);
  EXPECT_EQ(Layout.rowCount(), 10);
  EXPECT_EQ(Layout.foldCount(), 0u);
}

TEST_F(FoldedLayout, FoldsFollowEdits) {
  ASSERT_TRUE(Layout.fold(at(5)));
  // Lines added above move the fold down.
  Store.insert(0, u"\r\n");
  Layout.inserted(0, u"\r\n");
  ASSERT_NE(Layout.foldAt(6), nullptr);
  EXPECT_EQ(Layout.foldAt(6)->EndLine, 8);
  EXPECT_EQ(Layout.rowCount(), 11 - 2);
  // Taken away again, it moves back.
  Store.erase(0, 2);
  Layout.erased(0, u"\r\n");
  ASSERT_NE(Layout.foldAt(5), nullptr);
  // A change inside the fold opens it.
  const TPos Inside = Store.lineStart(6) + 2;
  Store.insert(Inside, u"x");
  Layout.inserted(Inside, u"x");
  EXPECT_EQ(Layout.foldCount(), 0u);
  EXPECT_EQ(Layout.rowCount(), 10);
}

TEST_F(FoldedLayout, FoldOnlyAndAll) {
  Layout.foldOnly(AllBlocks(Store));
  EXPECT_EQ(Layout.foldCount(), 2u + 1u);
  EXPECT_EQ(Layout.rowCount(), 1);
  Layout.unfoldAll();
  EXPECT_EQ(Layout.rowCount(), 10);
  EXPECT_LT(Layout.memory(), 1024u);
}

}  // namespace
}  // namespace brakolin::editor
